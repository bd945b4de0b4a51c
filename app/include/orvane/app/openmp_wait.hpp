#pragma once
// How recognition's OpenMP workers wait, chosen before the library reads it.

namespace orvane_app_lib::startup {

// When OMP_WAIT_POLICY is unset, sets it to "passive" and starts this program again with
// the same arguments, so idle workers sleep instead of spinning against a busy desktop
// (libgomp reads the policy once, as it loads, before main). Returns only when the
// variable was already set or the new start failed; a policy the user set is kept.
void start_with_passive_openmp_wait(char** argv);

}  // namespace orvane_app_lib::startup
