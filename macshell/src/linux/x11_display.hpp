#pragma once
// The X connection every desktop service opens for itself, and why one cannot be had.

#include <memory>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace orvane_macshell::linux_desktop {

struct DisplayCloser {
  void operator()(Display* d) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Why X11 cannot watch or drive this session's keyboard: a Wayland session, or no DISPLAY.
// None when an X11 session is there to try.
std::optional<std::string> session_blocker();

// A fresh connection to $DISPLAY whose socket is close-on-exec; null with `why` filled when
// the session has no X11 or the server cannot be reached.
DisplayPtr open_display(std::string& why);

}  // namespace orvane_macshell::linux_desktop
