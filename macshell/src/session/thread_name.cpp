/*
 * Keeps the full name per thread and hands the OS a copy cut to 15 bytes, trimmed back to a UTF-8
 * boundary.
 */
#include "orvane/macshell/thread_name.hpp"

#include "session/thread_name_os.hpp"

namespace orvane_macshell::threads {

namespace {
thread_local std::string logical_name;
constexpr std::size_t kOsNameMax = 15;
}  // namespace

void set_current_name(std::string_view name) {
  logical_name.assign(name);
  // Example: 14 ASCII bytes then "é" cut at 15 leaves é's lead byte; name[15] is a continuation
  // byte, so it is popped, leaving 14 bytes.
  std::string os_name(name.substr(0, kOsNameMax));
  // Never cut a UTF-8 sequence in half.
  while (!os_name.empty() && os_name.size() < name.size() &&
         (static_cast<unsigned char>(name[os_name.size()]) & 0xC0) == 0x80)
    os_name.pop_back();
  os::set_current_thread_name(os_name.c_str());
}

const std::string& current_name() { return logical_name; }

}  // namespace orvane_macshell::threads
