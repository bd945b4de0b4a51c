// The web side's entry point with another interface number: the shell must refuse it.

#include "shell/web_side.hpp"

namespace {

constexpr orvane_app_lib::shell::web::Api kTable{orvane_app_lib::shell::web::kAbi + 1, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) const orvane_app_lib::shell::web::Api* orvane_web_side() {
  return &kTable;
}
