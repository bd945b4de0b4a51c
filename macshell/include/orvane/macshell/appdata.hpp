#pragma once
// The per-user data directory that every stored file lives in.

#include <filesystem>

namespace orvane_macshell::appdata {

// $HOME/Library/Application Support/Orvane; <temp>/Orvane when HOME is unset or empty.
// Not created here. Asked afresh each time.
std::filesystem::path data_dir();

}  // namespace orvane_macshell::appdata
