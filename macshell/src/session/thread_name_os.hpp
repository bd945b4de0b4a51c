#pragma once
// The one OS call of thread naming; each system has its own file.

namespace orvane_macshell::threads::os {

// Names the calling thread for the OS (debuggers, ps); `name` already fits the system's limit.
void set_current_thread_name(const char* name);

}  // namespace orvane_macshell::threads::os
