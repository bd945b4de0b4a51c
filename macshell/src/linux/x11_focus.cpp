#include "linux/x11_focus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace orvane_macshell::linux_desktop {

namespace {

// One CARDINAL or WINDOW value of a 32-bit property; none when absent.
std::optional<unsigned long> long_property(Display* d, Window w, const char* name, Atom type) {
  const Atom prop = XInternAtom(d, name, True);
  if (prop == None) return std::nullopt;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 1, False, type, &actual, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<unsigned long> out;
  if (data && actual == type && format == 32 && count == 1) out = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return out;
}

bool read_class(Display* d, Window w, FocusedWindow& out) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  out.res_name = hint.res_name ? hint.res_name : "";
  out.res_class = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return true;
}

Window parent_of(Display* d, Window w) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

}  // namespace

std::optional<FocusedWindow> focused_window(Display* d) {
  const Window root = DefaultRootWindow(d);
  Window w = long_property(d, root, "_NET_ACTIVE_WINDOW", XA_WINDOW).value_or(0);
  if (w == 0) {
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    if (w == PointerRoot) w = 0;
  }
  // A toolkit may focus a child of its top-level; the program is named on the top-level.
  for (int depth = 0; w != 0 && w != root && depth < 32; ++depth) {
    FocusedWindow out;
    out.window = w;
    const bool named = read_class(d, w, out);
    if (auto pid = long_property(d, w, "_NET_WM_PID", XA_CARDINAL)) out.pid = static_cast<std::int64_t>(*pid);
    if (named || out.pid) return out;
    w = parent_of(d, w);
  }
  return std::nullopt;
}

std::span<const TerminalRow> terminal_table() {
  using enum PasteClass;
  static constexpr std::array<TerminalRow, 22> kTerminals{{
      {"gnome-terminal", CtrlShiftV},
      {"gnome-terminal-server", CtrlShiftV},
      {"konsole", CtrlShiftV},
      {"xfce4-terminal", CtrlShiftV},
      {"terminator", CtrlShiftV},
      {"tilix", CtrlShiftV},
      {"kitty", CtrlShiftV},
      {"alacritty", CtrlShiftV},
      {"lxterminal", CtrlShiftV},
      {"mate-terminal", CtrlShiftV},
      {"qterminal", CtrlShiftV},
      {"terminology", CtrlShiftV},
      {"org.wezfurlong.wezterm", CtrlShiftV},
      {"foot", CtrlShiftV},
      {"sakura", CtrlShiftV},
      {"st-256color", CtrlShiftV},
      // xterm's Ctrl+V is the shell's quoted insert, and it binds no key to the clipboard.
      {"xterm", SelectionOnly},
      {"uxterm", SelectionOnly},
      {"rxvt", SelectionOnly},
      {"urxvt", SelectionOnly},
      {"rxvt-unicode", SelectionOnly},
      {"aterm", SelectionOnly},
  }};
  return kTerminals;
}

PasteClass paste_class(const FocusedWindow& window) {
  const std::string name = lower(window.res_name), cls = lower(window.res_class);
  for (const auto& row : terminal_table())
    if (name == row.wm_class || cls == row.wm_class) return row.paste;
  return PasteClass::CtrlV;
}

}  // namespace orvane_macshell::linux_desktop
