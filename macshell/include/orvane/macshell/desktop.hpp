#pragma once
// The desktop this build is made for, and the choice between a Mac's words and this
// desktop's in the texts and log lines that name the system's own things.

#include <string_view>

namespace orvane_macshell::desktop {

enum class Kind { mac, linux_desktop };

#ifdef ORVANE_DESKTOP_MAC
inline constexpr Kind kThis = Kind::mac;
#else
inline constexpr Kind kThis = Kind::linux_desktop;
#endif

// `mac` in a Mac build, `here` in this desktop's.
constexpr std::string_view pick(std::string_view mac, std::string_view here) {
  return kThis == Kind::mac ? mac : here;
}

// The system as log lines and the crash note name it.
inline constexpr std::string_view kSystem = pick("macos", "linux");

}  // namespace orvane_macshell::desktop
