// The personal dictionary commands.

#include <orvane/app/commands.hpp>
#include <orvane/app/dictionary_cmd.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/macshell/appdata.hpp>

namespace orvane_app_lib {

namespace {

namespace unicode = orvane_core::unicode;
using orvane_core::dictionary::Dictionary;
using orvane_core::dictionary::Entry;

}  // namespace

std::expected<Dictionary, std::string> get_dictionary(orvane_macshell::platform::Platform& platform) {
  // load_or_init gives a pair; only its first member, the dictionary, is answered, and a failure
  // becomes its display text.
  auto r = Dictionary::load_or_init(orvane_macshell::appdata::data_dir(platform));
  if (!r) return std::unexpected(r.error().display());
  return std::move(r->first);
}

// Returns a copy in the same entry order: blank canonicals are dropped with their heard forms,
// canonicals are trimmed, heard forms are trimmed and lowercased with blanks dropped, and
// duplicates are kept. Example: {"  Orvane ", [" ORV ", "  "]} becomes {"Orvane", ["orv"]}.
Dictionary normalise_dictionary(const Dictionary& dict) {
  Dictionary out;
  for (const Entry& e : dict.entries) {
    const std::string_view canonical = unicode::trim(e.canonical);
    if (canonical.empty()) continue;
    Entry kept{std::string(canonical), {}};
    for (const std::string& h : e.heard) {
      std::string heard = unicode::to_lower(unicode::trim(h));
      if (!heard.empty()) kept.heard.push_back(std::move(heard));
    }
    out.entries.push_back(std::move(kept));
  }
  return out;
}

std::expected<void, std::string> save_dictionary(orvane_macshell::platform::Platform& platform,
                                                 const Dictionary& dict, const Links& links) {
  // The settings-changed signal goes out only after the normalised dictionary is saved; a failed
  // save returns its display text and signals nothing.
  if (auto saved = normalise_dictionary(dict).save(orvane_macshell::appdata::data_dir(platform)); !saved)
    return std::unexpected(saved.error().display());
  (void)linked::signal_settings_changed(links);
  return {};
}

}  // namespace orvane_app_lib
