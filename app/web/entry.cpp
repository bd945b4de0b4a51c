// The module's one entry point: the table the shell checks and calls.

#include "module.hpp"

namespace {

constexpr orvane_app_lib::shell::web::Api kTable{orvane_app_lib::shell::web::kAbi,
                                                 &orvane_app_lib::shell::web::make_web_context};

}  // namespace

extern "C" __attribute__((visibility("default"))) const orvane_app_lib::shell::web::Api* orvane_web_side() {
  return &kTable;
}
