#pragma once
// The per-user data directory that every stored file lives in.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane_macshell::appdata {

// The platform's own data folder when it has one; else $HOME/Library/Application Support/Orvane,
// or <temp>/Orvane when HOME is unset or empty. Not created here. Asked afresh each time.
std::filesystem::path data_dir();

// Once at start-up, where the platform has a folder of its own: creates it private to the
// user (0700, also tightening an existing one) and moves in the files an earlier build left in
// the macOS layout, removing that folder. Returns the lines for the caller to log.
std::vector<std::string> prepare();

}  // namespace orvane_macshell::appdata
