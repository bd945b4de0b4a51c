// The executable: the library's start-up, and status 0 when it returns.
#include <orvane/app/app.hpp>

int main() {
  orvane_app_lib::run();
  return 0;
}
