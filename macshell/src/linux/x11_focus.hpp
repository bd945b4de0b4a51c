#pragma once
// The window that has the keyboard focus on an X11 display, with what identifies its program.

#include <cstdint>
#include <optional>
#include <string>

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

// The program runs in a terminal window, where the paste chord is Ctrl+Shift+V.
bool is_terminal(const FocusedWindow& window);

}  // namespace orvane_macshell::linux_desktop
