/*
 * Builds the one-line status that tells the user whether dictation is ready, or names the first
 * thing blocking it and the Fix that resolves it. line() checks its conditions in a fixed order
 * and returns at the first failure. The order is model, microphone, a hotkey that cannot work at
 * all, typing, the hotkey grant, the language against the model, and the Hindi model. Every
 * sentence comes from i18n::tr or i18n::trf under a key, with an English fallback and named
 * placeholders. Status::to_json and body() turn the result into the JSON the UI reads, where fix
 * is a string or null.
 */
#include <orvane/core/status.hpp>

#include <orvane/core/bidi.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/language.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace orvane_core::status {
namespace {

// Every problem is built with ready set to false, so only the final branch of line() can report
// ready.
Status problem(std::string sentence, Fix fix) { return Status{false, std::move(sentence), fix}; }

// No grant is missing here: the keyboard and typing open once the hotkey has started.
Status hotkey_starting() {
  // On Linux this stands in for both the typing and the hotkey grant, and it points at
  // Fix::allow_hotkey.
  return problem(i18n::tr("status.hotkey_starting",
                          "Orvane is still starting the hotkey. This line changes as soon as it is ready."),
                 Fix::allow_hotkey);
}

// The wording is chosen per platform, but every platform except Linux maps to Fix::turn_on_typing.
Status need_typing(Platform p) {
  switch (p) {
    case Platform::windows:
      return problem(i18n::tr("status.need_typing.windows",
                              "Orvane cannot type into other apps yet. Open Orvane to fix it."),
                     Fix::turn_on_typing);
    case Platform::mac:
      return problem(i18n::tr("status.need_typing.mac",
                              "Orvane cannot type for you yet. Allow it under Accessibility here."),
                     Fix::turn_on_typing);
    case Platform::linux_desktop: return hotkey_starting();
    case Platform::android:
      return problem(i18n::tr("status.need_typing.android",
                              "Turn on the Orvane keyboard here, then switch to it in any text box."),
                     Fix::turn_on_typing);
    case Platform::ios:
      return problem(
          i18n::tr("status.need_typing.ios", "Add the Orvane keyboard and allow Full Access here."),
          Fix::turn_on_typing);
  }
  // This is reached only when p holds a value outside the listed enumerators; it yields an empty
  // sentence with the typing fix.
  return problem({}, Fix::turn_on_typing);
}

// Builds the "how to dictate" half of the ready sentence. "lang" is always filled, and "lang2"
// only when a second language is set, so the two-language templates are used only then.
std::string how(const StatusInput& in) {
  i18n::Pairs pairs{{"lang", name(in.primary)}};
  if (in.secondary) pairs.emplace_back("lang2", name(*in.secondary));
  // Phones are switched to by keyboard and have no hotkey, so the hotkey and chord labels are
  // never read for them.
  const bool phone = in.platform == Platform::android || in.platform == Platform::ios;
  if (phone) {
    return in.secondary
               ? i18n::trf(
                     "status.ready.phone_two",
                     "Switch to the Orvane keyboard and tap Speak for {lang}; the language button switches "
                     "to {lang2}.",
                     pairs)
               : i18n::trf("status.ready.phone_one",
                           "Switch to the Orvane keyboard and tap Speak for {lang}.", pairs);
  }
  // Isolated so Latin key names keep their order inside right-to-left text; the
  // chord with Shift is one run, or its "+" would stand between two.
  const bool rtl = i18n::rtl();
  // The chord is the two labels joined by " + ", for example "Shift" and "F9" give "Shift + F9".
  const std::string chord = fmt::format("{} + {}", in.shift_label, in.hotkey_label);
  // The isolating wrapper from bidi is added only when the UI language is right-to-left; otherwise
  // the labels go in unchanged.
  pairs.emplace_back("hotkey", rtl ? bidi::ltr_isolate(in.hotkey_label) : std::string(in.hotkey_label));
  pairs.emplace_back("chord", rtl ? bidi::ltr_isolate(chord) : chord);
  return in.secondary
             ? i18n::trf("status.ready.hold_two", "Hold {hotkey} for {lang}, {chord} for {lang2}.", pairs)
             : i18n::trf("status.ready.hold_one", "Hold {hotkey} for {lang}.", pairs);
}

}  // namespace

// Gives the stable wire name of a Fix for the JSON. Any value outside the enumerators falls back
// to "download_model".
std::string_view to_string(Fix fix) {
  switch (fix) {
    case Fix::download_model: return "download_model";
    case Fix::change_model: return "change_model";
    case Fix::allow_microphone: return "allow_microphone";
    case Fix::turn_on_typing: return "turn_on_typing";
    case Fix::allow_hotkey: return "allow_hotkey";
  }
  return "download_model";
}

json::Dom Status::to_json() const {
  json::Dom d = json::Dom::object();
  d["ready"] = ready;
  d["sentence"] = sentence;
  // A ready status carries no fix, so the field is written as JSON null rather than left out.
  d["fix"] = fix ? json::Dom(to_string(*fix)) : json::Dom(nullptr);
  return d;
}

std::string Status::body() const { return json::compact(to_json()); }

// Turns a language code into its UI name when language::from_code knows it; an unknown code such
// as "xx" is shown as the raw code.
std::string name(std::string_view code) {
  if (auto l = language::from_code(code)) return language::ui_name(*l);
  return std::string(code);
}

// The checks run in priority order and the first failing one wins. For example, with no model and
// no microphone, only the model problem is reported.
Status line(const StatusInput& in) {
  if (!in.model)
    return problem(i18n::tr("status.need_model",
                            "Orvane needs its speech model before it can hear you. Download it here."),
                   Fix::download_model);
  // On Linux the microphone line says that none was found rather than asking for a grant.
  if (!in.microphone_allowed)
    return in.platform == Platform::linux_desktop
               ? problem(i18n::tr("status.no_microphone",
                                  "Orvane cannot hear you: no microphone was found. Connect one to this "
                                  "computer."),
                         Fix::allow_microphone)
               : problem(
                     i18n::tr("status.need_mic", "Orvane cannot hear you yet. Allow the microphone here."),
                     Fix::allow_microphone);
  // No grant can help here, so this comes before the grants.
  if (in.hotkey_unavailable)
    return problem(i18n::trf("status.hotkey_unavailable", "The hotkey cannot work on this desktop: {reason}.",
                             {{"reason", i18n::rtl() ? bidi::first_strong_isolate(*in.hotkey_unavailable)
                                                     : std::string(*in.hotkey_unavailable)}}),
                   Fix::allow_hotkey);
  // need_typing chooses the platform's own wording, and on Linux it returns the hotkey-starting
  // line.
  if (!in.typing_allowed) return need_typing(in.platform);
  // On Linux a missing hotkey grant means the hotkey is still starting; on other platforms it asks
  // for Input Monitoring.
  if (!in.hotkey_allowed && in.platform == Platform::linux_desktop) return hotkey_starting();
  if (!in.hotkey_allowed)
    return problem(i18n::tr("status.need_hotkey",
                            "Orvane cannot hear your hotkey yet. Allow it under Input Monitoring here."),
                   Fix::allow_hotkey);

  // The primary language comes first, so on a mismatch the primary is named before the secondary.
  std::vector<std::string_view> codes{in.primary};
  if (in.secondary) codes.push_back(*in.secondary);

  // With an English-only model, the first code that is not exactly "en" is reported. For example,
  // primary "en" with secondary "fr" names French.
  if (*in.model == models::LanguageNeed::EnglishOnly) {
    const auto other = std::find_if(codes.begin(), codes.end(), [](std::string_view c) { return c != "en"; });
    if (other != codes.end())
      return problem(
          i18n::trf("status.mismatch",
                    "Language and model don't match: {lang} needs a multilingual model. Change the "
                    "model here.",
                    {{"lang", name(*other)}}),
          Fix::change_model);
  }
  // This check runs after the mismatch check, so Hindi on an English-only model reports the
  // mismatch. Only the exact code "hi" triggers it, and only when the flag is set.
  if (in.hindi_needs_better_model && std::find(codes.begin(), codes.end(), "hi") != codes.end())
    return problem(i18n::trf("status.hindi_model", "{lang} needs the most accurate model. Download it here.",
                             {{"lang", language::ui_name(Language::Hindi)}}),
                   Fix::change_model);

  // The ready sentence nests the output of how() under "{how}" and carries no fix.
  return Status{true, i18n::trf("status.ready", "All good! {how}", {{"how", how(in)}}), std::nullopt};
}

}  // namespace orvane_core::status
