#include "orvane/macshell/focus.hpp"

#include <array>
#include <string_view>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::focus {

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr std::array<std::string_view, 4> kMarkEditors{
    "com.vscodium", "com.microsoft.vscode", "com.microsoft.VSCodeInsiders", "com.todesktop.230313mzl4w4u92"};

}  // namespace

bool ForegroundInfo::is_self(platform::Platform& platform) const {
  return static_cast<std::int64_t>(pid) == platform.workspace().current_pid();
}

bool ForegroundInfo::flags_directional_marks() const {
  for (auto id : kMarkEditors)
    if (equals_ignoring_ascii_case(app_id, id)) return true;
  return false;
}

ForegroundInfo capture(platform::Platform& platform) {
  auto front = platform.workspace().frontmost();
  if (!front) return {};
  ForegroundInfo info;
  info.pid = front->pid < 0 || front->pid > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(front->pid);
  if (front->bundle_id)
    info.app_id = *front->bundle_id;
  else if (front->localized_name)
    info.app_id = *front->localized_name;
  return info;
}

bool ax_trusted(platform::Platform& platform, bool prompt) {
  return platform.accessibility().is_trusted(prompt);
}

bool secure_field_state(platform::Platform& platform, std::chrono::milliseconds) {
  return platform.secure_input().is_enabled();
}

}  // namespace orvane_macshell::focus
