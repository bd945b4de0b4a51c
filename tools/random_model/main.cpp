// orvane_random_model HEADER_MODEL OUT [SEED]: a full-size model with random weights.
#include "random_model.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

// Exits with 2 for a wrong argument count, 1 when writing fails, and 0 on success.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s HEADER_MODEL OUT [SEED]\n", argv[0]);
    return 2;
  }
  // Without a third argument the seed is 1. strtoull reads base 10 and yields 0 for text with no
  // digits.
  const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (auto r = orvane_tools::write_random_model(argv[1], argv[2], seed); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
