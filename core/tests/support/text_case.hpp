#pragma once
// One labelled row of a text-in, text-out table.

namespace orvane_test {

struct TextCase {
  const char* label;
  const char* in;
  const char* want;
};

}  // namespace orvane_test
