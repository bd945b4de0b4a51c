#include <pthread.h>

#include "session/thread_name_os.hpp"

namespace orvane_macshell::threads::os {

// On macOS a thread can only name itself.
void set_current_thread_name(const char* name) { ::pthread_setname_np(name); }

}  // namespace orvane_macshell::threads::os
