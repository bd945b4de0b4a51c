#pragma once
// The per-user data directory that every stored file lives in.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::appdata {

// The error of locate without a home folder.
inline constexpr const char* kNoHome =
    "HOME is not set, so Orvane has no folder of its own for its files; set HOME and start it again";

// The platform's own data folder when it has one; else $HOME/Library/Application
// Support/Orvane, or kNoHome when HOME is unset or empty: a shared temporary folder
// would expose dictated text to other users. Not created here. Asked afresh each time.
std::expected<std::filesystem::path, std::string> locate(platform::Platform& platform);

// locate's folder; empty without a home folder, which start-up refuses to run without.
std::filesystem::path data_dir(platform::Platform& platform);

// locate's folder, created 0700 (an existing one of ours is narrowed to 0700),
// or why it cannot be used. Start-up calls it before anything touches the folder.
std::expected<std::filesystem::path, std::string> prepare(platform::Platform& platform);

// The file in the data folder naming the earlier files already reported as left behind.
inline constexpr std::string_view kLeftBehindRecord = "earlier-folder-left.txt";

// After prepare, where the platform has a folder of its own: moves in the files an earlier
// build left in the macOS layout and removes that folder. A file the data folder already
// holds stays there and is named once, at the first start that meets it. The lines for the
// caller to log; none when nothing was moved and nothing new stays.
std::vector<std::string> move_earlier_folder(platform::Platform& platform);

}  // namespace orvane_macshell::appdata
