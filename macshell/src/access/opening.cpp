/*
 * Turns a failed open into a translated message for the user. reason picks a sentence for each
 * failure kind and fills in the program, error, status or time from the failure. could_not_open
 * puts that sentence after the place that was meant to open. settings_place names the place for a
 * settings pane: one name on macOS and a pane-specific one elsewhere.
 */
#include "orvane/macshell/opening.hpp"

#include "orvane/core/i18n.hpp"
#include "orvane/macshell/desktop.hpp"

namespace orvane_macshell::opening {

namespace {

namespace i18n = orvane_core::i18n;
using Kind = platform::OpenFailure::Kind;

}  // namespace

std::string reason(const platform::OpenFailure& f) {
  switch (f.kind) {
    case Kind::NoOpener: return i18n::tr("open.why.no_opener", "neither xdg-open nor gio is installed");
    case Kind::NoSuchPane:
      return i18n::tr("open.why.no_pane", "this desktop has no settings page for this permission");
    case Kind::NoTool: return i18n::tr("open.why.no_tool", "no tool for them is installed");
    case Kind::CannotStart:
      // The detail field holds a different value per kind: the start error here, the status for
      // Failed and the waiting time for NoAnswer.
      return i18n::trf("open.why.cannot_start", "{program} could not start: {error}",
                       {{"program", f.program}, {"error", f.detail}});
    case Kind::Failed:
      return i18n::trf("open.why.failed", "{program} failed ({status})",
                       {{"program", f.program}, {"status", f.detail}});
    case Kind::NoAnswer:
      return i18n::trf("open.why.no_answer", "{program} gave no answer within {time}",
                       {{"program", f.program}, {"time", f.detail}});
  }
  // A kind outside the listed ones falls back to the raw detail text.
  return f.detail;
}

std::string could_not_open(std::string_view place, const platform::OpenFailure& f) {
  return i18n::trf("open.failed", "could not open {place}: {error}",
                   {{"place", std::string(place)}, {"error", reason(f)}});
}

std::string settings_place(platform::SettingsPane pane) {
  // Decided at compile time: on mac builds every pane gets the same name, and the switch below
  // serves only other desktops.
  if constexpr (desktop::kThis == desktop::Kind::mac)
    return i18n::tr("open.place.system_settings", "System Settings");
  switch (pane) {
    case platform::SettingsPane::Microphone: return i18n::tr("open.place.sound", "the sound settings");
    case platform::SettingsPane::LoginItems:
      return i18n::tr("open.place.startup", "the startup applications settings");
    // Panes without a name of their own, such as accessibility, get the generic wording.
    default: return i18n::tr("open.place.settings", "this desktop's settings");
  }
}

}  // namespace orvane_macshell::opening
