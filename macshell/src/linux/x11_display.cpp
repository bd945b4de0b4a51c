#include "linux/x11_display.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>

#include <cstdlib>
#include <string_view>

namespace orvane_macshell::linux_desktop {

namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

}  // namespace

void DisplayCloser::operator()(Display* d) const {
  if (d) XCloseDisplay(d);
}

std::optional<std::string> session_blocker() {
  // XWayland would answer, but only for X clients: other windows' keys never reach it.
  if (env("XDG_SESSION_TYPE") == "wayland" || (!env("WAYLAND_DISPLAY").empty() && env("DISPLAY").empty()))
    return "this is a Wayland session, where an X11 program cannot see the keys typed into other windows";
  if (env("DISPLAY").empty()) return "no X display (DISPLAY is not set)";
  return std::nullopt;
}

DisplayPtr open_display(std::string& why) {
  if (auto blocked = session_blocker()) {
    why = *blocked;
    return nullptr;
  }
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) {
    why = "cannot open the X display " + std::string(env("DISPLAY"));
    return nullptr;
  }
  const int fd = ConnectionNumber(d.get());
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return d;
}

}  // namespace orvane_macshell::linux_desktop
