// The web side is opened from an absolute path only (never one an environment
// variable or the working folder gives), bound at once, and never closed: GLib
// types and WebKit's threads outlive any view.

#include "shell/web_load.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#ifndef ORVANE_WEB_MODULE_NAME
#error "ORVANE_WEB_MODULE_NAME (the module's file name) is set by the build"
#endif
#ifndef ORVANE_WEB_MODULE_BUILT
#error "ORVANE_WEB_MODULE_BUILT (where the build puts the module) is set by the build"
#endif

namespace orvane_app_lib::shell::web {

// Finds, opens and checks the shell's web-side module, handing back its Api table or a message
// saying why it cannot be had. load opens one absolute path with dlopen, calls the exported entry
// point and rejects a table whose abi differs from kAbi or that lacks make_context. own_places
// lists the candidates in order: beside the running executable, then the build's location.
// load_own tries the first candidate that exists and caches that outcome for the process.
std::expected<const Api*, std::string> load(const std::string& file) {
  if (!std::filesystem::path(file).is_absolute())
    return std::unexpected(fmt::format("the web view module \"{}\" is not an absolute path", file));
  (void)dlerror();
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_NODELETE
  // keeps the module mapped for the rest of the process.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return std::unexpected(fmt::format("cannot load the web view module: {}", why ? why : file));
  }
  (void)dlerror();
  void* entry = dlsym(handle, kEntryPoint);
  if (!entry) {
    const char* why = dlerror();
    return std::unexpected(
        fmt::format("the web view module {} is not one: {}", file, why ? why : kEntryPoint));
  }
  // Reading abi before anything else relies on it being the table's first field.
  const Api* api = reinterpret_cast<const Api* (*)()>(entry)();
  if (!api || api->abi != kAbi)
    return std::unexpected(fmt::format("the web view module {} has interface {} where the shell needs {}",
                                       file, api ? api->abi : 0, kAbi));
  // A table passing this check lets callers call make_context without testing it.
  if (!api->make_context)
    return std::unexpected(fmt::format("the web view module {} makes no web context", file));
  return api;
}

std::vector<std::string> own_places() {
  std::vector<std::string> places;
  std::error_code ec;
  // If the link cannot be read, only the build location is listed.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.is_absolute()) places.push_back((exe.parent_path() / ORVANE_WEB_MODULE_NAME).string());
  // Running from the build folder would list the same file twice, so the build location is added
  // only when it differs from the first entry.
  if (places.empty() || places.front() != ORVANE_WEB_MODULE_BUILT)
    places.emplace_back(ORVANE_WEB_MODULE_BUILT);
  return places;
}

std::expected<const Api*, std::string> load_own() {
  // The static is initialised once even across threads, so a failure is cached too and never
  // retried.
  static const std::expected<const Api*, std::string> once = []() -> std::expected<const Api*, std::string> {
    const std::vector<std::string> places = own_places();
    for (const std::string& p : places) {
      std::error_code ec;
      // An error from exists counts as absent, but the first file that exists settles the answer:
      // if it fails to load, later places are not tried.
      if (std::filesystem::exists(p, ec)) return load(p);
    }
    return std::unexpected(fmt::format("the web view module is in none of: {}", fmt::join(places, ", ")));
  }();
  return once;
}

}  // namespace orvane_app_lib::shell::web
