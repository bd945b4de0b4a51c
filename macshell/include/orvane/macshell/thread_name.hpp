#pragma once
// Thread names. The OS caps a name at 15 bytes on this machine, so the full logical name is
// kept per thread for logs and crash notes.

#include <string>
#include <string_view>

namespace orvane_macshell::threads {

// Names the calling thread: the OS name (cut to what the system allows) and the logical name.
void set_current_name(std::string_view name);
// The calling thread's logical name; empty when never set.
const std::string& current_name();

}  // namespace orvane_macshell::threads
