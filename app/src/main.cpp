// Placeholder entry until the application shell lands.
#include <cstdio>

int main() {
  std::puts("orvane_app");
  return 0;
}
