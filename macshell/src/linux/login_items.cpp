#include "linux/login_items.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <sstream>
#include <string>
#include <system_error>

#include "orvane/core/files.hpp"

namespace orvane_macshell::linux_desktop {

namespace {

namespace fs = std::filesystem;

constexpr int kNotRegistered = 0;
constexpr int kEnabled = 1;
constexpr int kSwitchedOff = 2;

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// True when a key of the [Desktop Entry] group says the user switched the entry off.
bool switched_off(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool in_entry = false;
  bool off = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    const auto eq = line.find('=');
    if (!in_entry || eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") off = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") off = true;
  }
  return off;
}

// The folder can hold the entry: its nearest existing ancestor is a writable directory.
bool can_hold(const fs::path& folder) {
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p, ec)) return fs::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0;
    if (p == p.parent_path()) break;
  }
  return false;
}

}  // namespace

std::string exec_line(const fs::path& exe) {
  // Two layers. Inside the command line's double quotes ", `, $ and \ take a backslash; the
  // value's own escaping then doubles every backslash (one in the path is four in the file)
  // and spells line breaks and tabs, which would otherwise end or bend the line. A literal
  // % is written %%.
  std::string quoted = "\"";
  for (char c : exe.string()) {
    switch (c) {
      case '"': quoted += "\\\\\""; break;
      case '`': quoted += "\\\\`"; break;
      case '$': quoted += "\\\\$"; break;
      case '\\': quoted += "\\\\\\\\"; break;
      case '%': quoted += "%%"; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      default: quoted += c; break;
    }
  }
  quoted += '"';
  return fmt::format("{} {}", quoted, kAutostartArgument);
}

AutostartEntry::AutostartEntry(std::shared_ptr<platform::SystemInfo> system) : system_(std::move(system)) {}

std::optional<fs::path> AutostartEntry::entry_path() {
  fs::path config;
  if (auto xdg = system_->env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute())
    config = *xdg;
  else if (auto home = system_->env("HOME"); home && !home->empty())
    config = fs::path(*home) / ".config";
  else
    return std::nullopt;
  return config / "autostart" / "orvane.desktop";
}

std::optional<int> AutostartEntry::main_app_status() {
  const auto path = entry_path();
  if (!path || !can_hold(path->parent_path())) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(*path, ec)) return kNotRegistered;
  auto text = orvane_core::files::read_text(*path);
  if (!text) return std::nullopt;
  return switched_off(*text) ? kSwitchedOff : kEnabled;
}

bool AutostartEntry::register_main_app() {
  const auto path = entry_path();
  const auto exe = system_->executable_path();
  if (!path || !exe || !exe->is_absolute()) return false;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  const std::string entry = fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvane\n"
      "Comment=Dictation: hold the hotkey, speak, and the words are typed\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      exec_line(*exe));
  return orvane_core::files::write_whole(*path, entry).has_value();
}

bool AutostartEntry::unregister_main_app() {
  const auto path = entry_path();
  if (!path) return false;
  std::error_code ec;
  fs::remove(*path, ec);
  return !ec;
}

}  // namespace orvane_macshell::linux_desktop
