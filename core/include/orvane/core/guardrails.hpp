#pragma once
// Plausibility checks of the text pipeline: the transcript checks before cleanup and the
// verdict on a language model's repair. Pure functions: no state, no I/O, never fail.

#include <cstdint>
#include <string>
#include <string_view>

#include <orvane/core/language.hpp>

namespace orvane_core::guardrails {

enum class GuardrailVerdict : std::uint8_t {
  None,         // the text passes
  Short,        // the repair is too short for the input
  Long,         // the repair is too long for the input
  Content,      // empty, a refusal, a remark about the text, or the text wrapped in a
                // code block, a preface, markup, reasoning tags or a note
  Translated,   // the repair moved to another script or language
  Implausible,  // the transcript does not fit the configured languages
  Rewritten,    // the repair changed or added too many words
  Truncated,    // the repair dropped the beginning of the input
};

// "none", "short", "long", "content", "translated", "implausible", "rewritten", "truncated".
std::string_view label(GuardrailVerdict v);

// The verdict on `after`, a repair of `before`: the first non-None of content, script,
// language, length, truncation and rewrite, in that order; None when all pass.
// Never gives Implausible.
GuardrailVerdict check(std::string_view before, std::string_view after, const LanguageProfile& profile);

// The single steps of `check`, each None or its own verdict.
GuardrailVerdict content_verdict(std::string_view after);                          // Content
GuardrailVerdict script_verdict(std::string_view before, std::string_view after);  // Translated
GuardrailVerdict language_verdict(std::string_view before, std::string_view after,
                                  const LanguageProfile& profile);                     // Translated
GuardrailVerdict length_verdict(std::string_view before, std::string_view after);      // Short, Long
GuardrailVerdict truncation_verdict(std::string_view before, std::string_view after);  // Truncated
GuardrailVerdict rewrite_verdict(std::string_view before, std::string_view after);     // Rewritten

// Letter counts of `text` with the `other` counter left at zero.
ScriptCounts script_profile(std::string_view text);

// Implausible when over 15% of the transcript's letters are of no known script, or none of
// its letters is in a script of `profile` (so an empty profile always fails); else None.
// A transcript without letters passes.
GuardrailVerdict stt_plausibility_verdict(std::string_view transcript, const LanguageProfile& profile);

// True when the transcript holds no letter of `language`'s script but more than 5% of its
// known-script letters are in a non-Latin script foreign to `language`.
bool vocabulary_flipped_script(std::string_view transcript, Language language);

// True when the transcript, of at least 3 words in comparison form, occurs as a run of
// characters inside the comparison form of `prompt`.
bool is_vocabulary_echo(std::string_view transcript, std::string_view prompt);

// Each word reduced to its letters and digits, lower-cased; empty words dropped; joined
// with single blanks.
std::string comparable(std::string_view text);

// `text` without bracketed, parenthesised or starred non-speech markers ("[Music]",
// "(laughs)", "*coughs*", "[BLANK_AUDIO]") and without ">>" speaker-turn words.
std::string strip_non_speech_markers(std::string_view text);

// The lines of `text` without their ">>" words (and the blank after each); lines without
// such a word stay as they are.
std::string strip_speaker_turns(std::string_view text);

// True when a letter remains after strip_non_speech_markers.
bool has_speech(std::string_view text);

}  // namespace orvane_core::guardrails

namespace orvane_core {
using guardrails::GuardrailVerdict;
}  // namespace orvane_core
