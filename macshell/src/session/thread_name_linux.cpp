/*
 * Names the calling thread on Linux by passing pthread_self() explicitly.
 */
#include <pthread.h>

#include "session/thread_name_os.hpp"

namespace orvane_macshell::threads::os {

void set_current_thread_name(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

}  // namespace orvane_macshell::threads::os
