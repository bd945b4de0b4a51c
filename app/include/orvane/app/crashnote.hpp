#pragma once
// The crash note: on a fatal internal error of any thread (an uncaught
// exception reaching std::terminate, or a fatal signal) a short record with
// the thread's name, the error and a backtrace is appended to
// "logs/crash-note.txt" in the data directory; then the handler that was there
// before runs, so the process ends as it would have without the note.

#include <filesystem>
#include <string_view>

namespace orvane_app_lib::crashnote {

// Installs the process-wide hooks (once; a later call only moves the file to
// `data_dir`). Call first thing at start-up, before any thread starts.
// No failure.
void install(const std::filesystem::path& data_dir);

// Appends one record for `description` on the calling thread and returns: for
// the top of a thread we start, whose exception ends that thread only.
// Does nothing before install. Every file failure is swallowed.
void note(std::string_view description);

}  // namespace orvane_app_lib::crashnote
