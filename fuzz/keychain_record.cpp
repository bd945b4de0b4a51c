// The endpoint record kept in the Keychain: what decodes encodes back to the same record.
#include <orvane/macshell/credentials.hpp>

#include <cstdlib>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace creds = orvane_macshell::credentials;
  auto e = creds::decode(orvane_fuzz::text(data, size));
  if (!e) return 0;
  if (creds::decode(creds::encode(*e)) != e) std::abort();
  return 0;
}
