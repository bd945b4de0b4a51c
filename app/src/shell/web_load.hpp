#pragma once
// Loading the shell's web side (web_side.hpp) from its module file.

#include <expected>
#include <string>
#include <vector>

#include "shell/web_side.hpp"

namespace orvane_app_lib::shell::web {

// The table of the module at `file`, an absolute path, checked for this shell's
// interface; or why it cannot be had (the loader's own words). A module once
// opened stays for the life of the process.
std::expected<const Api*, std::string> load(const std::string& file);
// Where the shell's own module is looked for, in order: beside the running
// executable, then where this build put it.
std::vector<std::string> own_places();
// The shell's own module, from the first of its places that holds a file. Tried
// once per process; every later call gives the same answer.
std::expected<const Api*, std::string> load_own();

}  // namespace orvane_app_lib::shell::web
