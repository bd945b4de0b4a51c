#pragma once
// The personal dictionary commands: the page reads the stored dictionary
// whole and hands an edited one back whole.

#include <orvane/app/commands.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <expected>
#include <string>

namespace orvane_app_lib {

// The stored dictionary; the seed, saved first, when there is no file. Error:
// the display text of the load error. Main thread.
std::expected<orvane_core::dictionary::Dictionary, std::string> get_dictionary(
    orvane_macshell::platform::Platform& platform);

// `dict` as it is stored: entries whose canonical text is blank dropped, the
// canonical text trimmed (case kept), each heard text trimmed and in lower
// case, empty ones dropped; order kept, nothing merged. Pure.
orvane_core::dictionary::Dictionary normalise_dictionary(const orvane_core::dictionary::Dictionary& dict);

// Stores the normalised `dict` and signals the runtime through `links`. Error: the display
// text of the save error, with nothing signalled. Main thread.
std::expected<void, std::string> save_dictionary(orvane_macshell::platform::Platform& platform,
                                                 const orvane_core::dictionary::Dictionary& dict,
                                                 const Links& links = {});

}  // namespace orvane_app_lib
