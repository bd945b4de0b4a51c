#pragma once
// The window that has the keyboard focus on an X11 display, with what identifies its program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

typedef struct _XDisplay Display;

namespace orvane_macshell::linux_desktop {

struct FocusedWindow {
  unsigned long window = 0;  // the top-level window that carries the properties below
  std::int64_t pid = 0;      // _NET_WM_PID; 0 when the window does not say
  std::string res_name;      // WM_CLASS instance
  std::string res_class;     // WM_CLASS class
};

// The active window (_NET_ACTIVE_WINDOW), else the input focus, climbed up to the window that
// names its program; none when nothing has the focus.
std::optional<FocusedWindow> focused_window(Display* display);

// How a window pastes the clipboard, by what its program binds out of the box.
enum class PasteClass {
  CtrlV,          // toolkits' text fields
  CtrlShiftV,     // terminals that keep Ctrl+V for the shell
  SelectionOnly,  // terminals with no clipboard key: Shift+Insert pastes PRIMARY
};

struct TerminalRow {
  std::string_view wm_class;  // lower case; matches the WM_CLASS instance or class
  PasteClass paste;
};

// The terminals told apart by WM_CLASS; every other window pastes with Ctrl+V.
std::span<const TerminalRow> terminal_table();
PasteClass paste_class(const FocusedWindow& window);

}  // namespace orvane_macshell::linux_desktop
