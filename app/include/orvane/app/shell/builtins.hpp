#pragma once
// The shell's own commands, which pages call as "shell:<group>|<name>". The
// access list of the configuration grants them by window; the application's
// page commands are outside it.

#include <span>
#include <string_view>

namespace orvane_app_lib::shell {

inline constexpr std::string_view builtin_prefix = "shell:";

struct BuiltinGroup {
  std::string_view name;
  std::span<const std::string_view> commands;
};

inline constexpr std::string_view app_commands[] = {"shell:app|name", "shell:app|version",
                                                    "shell:app|identifier"};
inline constexpr std::string_view event_commands[] = {"shell:event|listen", "shell:event|unlisten",
                                                      "shell:event|emit"};
inline constexpr std::string_view window_commands[] = {"shell:window|label", "shell:window|title",
                                                       "shell:window|set_title"};

inline constexpr BuiltinGroup builtin_groups[] = {
    {"app", app_commands}, {"event", event_commands}, {"window", window_commands}};

// The event the shell emits to a window when files are dropped on it;
// payload {"paths": [absolute paths]}.
inline constexpr std::string_view file_drop_event = "shell:file-drop";

}  // namespace orvane_app_lib::shell
