// The executable: the library's start-up, ending with the status it returns.
#include <orvane/app/app.hpp>
#include <orvane/app/openmp_wait.hpp>

int main(int, char** argv) {
  orvane_app_lib::startup::start_with_passive_openmp_wait(argv);
  return orvane_app_lib::run();
}
