#pragma once
// The step of set_language below code resolution, open to the tests so that they can
// install a catalog of their own (one lacking keys, or one that does not parse).

#include <string>
#include <string_view>

namespace orvane_core::i18n::detail {

// Parses `catalog` (a flat JSON object of texts; not read for "en") and makes it the
// active catalog under `code`. A catalog that does not parse leaves "en" active with no
// texts. Returns the code now active. Any thread.
std::string activate(std::string code, std::string_view catalog);

}  // namespace orvane_core::i18n::detail
