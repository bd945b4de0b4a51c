// The dispatcher's reading of a page command's arguments. The first byte picks the command.
#include <orvane/app/dispatch.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto commands = orvane_app_lib::dispatch::table();
  const auto& command = commands[data[0] % commands.size()];
  auto args = orvane_core::json::parse(orvane_fuzz::text(data + 1, size - 1));
  if (args) (void)orvane_app_lib::dispatch::read_args(command, *args);
  return 0;
}
