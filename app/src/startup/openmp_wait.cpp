// The OpenMP wait policy, set by starting the program again (see openmp_wait.hpp).
#include <orvane/app/openmp_wait.hpp>

#include <cstdlib>

#include <unistd.h>

namespace orvane_app_lib::startup {

void start_with_passive_openmp_wait(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr || argv == nullptr || argv[0] == nullptr) return;
  if (::setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again: go on as we are, and don't let the children believe otherwise.
  ::unsetenv("OMP_WAIT_POLICY");
}

}  // namespace orvane_app_lib::startup
