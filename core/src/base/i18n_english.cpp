/*
 * Holds the built-in English text for every interface key and builds the pseudo-localized form of
 * any text. kTable sits in an unnamed namespace and is reached only through english_table.
 * english() in i18n.cpp bisects that table, and catalog_text walks it to build the qps catalog.
 * pseudo_localize swaps each ASCII letter for an accented Latin look-alike and copies {name}
 * placeholders untouched, so fill can still substitute them. It then wraps the result in markers,
 * with trailing dots that lengthen it. Placeholders in the table all use the {name} form of ASCII
 * letters, digits and underscores, the form fill substitutes.
 */
#include <orvane/core/i18n.hpp>

#include <array>
#include <cstddef>

#include <orvane/core/unicode.hpp>

namespace orvane_core::i18n {
namespace {

// Sorted by key (byte order), so lookups can bisect; every catalog holds exactly these keys,
// with the plural key's entries replaced by the plural categories of its language.
constexpr std::array<KeyText, 132> kTable = {{
    {"credentials.refused_linux", "the keyring refused this (error {error})"},
    {"credentials.refused_mac", "the macOS Keychain refused this (error {error})"},
    {"dialog.already_running.linux",
     "Orvane is already running.\n\nIts icon is in the tray, the status area of your desktop's panel. "
     "Click it for settings, or press your hotkey to dictate."},
    {"dialog.already_running.mac",
     "Orvane is already running.\n\nIts icon is in the menu bar. Click it for settings, or press your "
     "hotkey to dictate."},
    {"dialog.history_off", "Stop keeping recent dictations, and delete the ones already saved?"},
    {"dialog.history_title", "Orvane history"},
    {"dialog.no", "No"},
    {"dialog.ok", "OK"},
    {"dialog.restart.model",
     "Orvane is still using {from} and will keep using it until it restarts.\n\nThe speech model is "
     "loaded once, when Orvane starts, so switching to {to} cannot take effect while it is "
     "running.\n\nRestart now and use {to}?\nChoose No to keep using {from}. Your other changes are "
     "saved either way."},
    {"dialog.restart.threads",
     "Orvane is still using the thread count it started with.\n\nWorker threads are set when the speech "
     "model is loaded, so the new count cannot take effect while Orvane is running.\n\nRestart now to "
     "apply it?\nChoose No to keep the current setting. Your other changes are saved either way."},
    {"dialog.restart.title", "Orvane needs to restart"},
    {"dialog.yes", "Yes"},
    {"endpoint.answered",
     "answered with HTTP {status}; if that is 404, check whether the base URL needs or already has /v1"},
    {"endpoint.no_answer", "nothing answered; check the host, the port, and whether the server is running"},
    {"endpoint.not_stored", "nothing is stored yet"},
    {"endpoint.ok", "answered, and accepted the key"},
    {"endpoint.rate_limited",
     "answered and the key is good, but this account is rate limited right now; free tiers meter per "
     "minute"},
    {"endpoint.rate_limited_for",
     "answered and the key is good, but this account is rate limited right now; it asks for {seconds} "
     "seconds"},
    {"endpoint.rejected_key",
     "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
    {"key.alt", "Alt"},
    {"key.alt_left", "Left Alt"},
    {"key.alt_right", "Right Alt"},
    {"key.ctrl", "Ctrl"},
    {"key.ctrl_left", "Left Ctrl"},
    {"key.ctrl_right", "Right Ctrl"},
    {"key.other", "key"},
    {"key.shift", "Shift"},
    {"key.shift_left", "Left Shift"},
    {"key.shift_right", "Right Shift"},
    {"key.space", "Space"},
    {"key.super_left", "Left Super"},
    {"key.super_right", "Right Super"},
    {"key.unmapped", "unmapped key"},
    {"language.ar", "Arabic"},
    {"language.bn", "Bengali"},
    {"language.en", "English"},
    {"language.es", "Spanish"},
    {"language.fr", "French"},
    {"language.hi", "Hindi"},
    {"language.ur", "Urdu"},
    {"list.and", "{init} and {last}"},
    {"list.separator", ", "},
    {"log.delete_failed", "could not delete the diagnostic log: {error}"},
    {"machine.linux", "computer"},
    {"machine.mac", "Mac"},
    {"manual.title", "Orvane user manual"},
    {"model.english_only_install",
     "{name} is English-only, so the languages you selected will be mistranscribed. Install a "
     "multilingual model to dictate in them."},
    {"model.english_only_restart",
     "{name} is English-only, so the languages you selected will be mistranscribed. Restart Orvane to "
     "load {next}."},
    {"model.quality.fallback", "fallback for limited hardware, accuracy is noticeably lower"},
    {"model.quality.recommended", "recommended for your machine"},
    {"model.quality.slow", "slow on this machine, better with a faster CPU or GPU"},
    {"model.reason.fast", "this machine measured fast enough for the larger, more accurate model"},
    {"model.reason.floor",
     "this machine is below the supported memory floor; running the smallest model available"},
    {"model.reason.gpu",
     "your graphics hardware runs the most accurate model faster than the processor runs a small one"},
    {"model.reason.latency", "the most accurate model that still keeps dictation quick here"},
    {"model.reason.responsive",
     "chosen to stay responsive on this machine; a faster CPU or more memory would allow a more accurate "
     "model"},
    {"notice.audio", "Microphone problem, nothing inserted"},
    {"notice.capture_failed", "Microphone did not start"},
    {"notice.failed", "Dictation failed, nothing inserted"},
    {"notice.implausible", "Could not transcribe that"},
    {"notice.local_cleanup_off", "Smart-fix keeps stopping, rules only until settings change"},
    {"notice.local_cleanup_stopped", "Smart-fix stopped, rules only for now"},
    {"notice.muted", "Microphone is muted, nothing heard"},
    {"notice.needs_model", "{lang} needs a model, open Orvane"},
    {"notice.no_model_yet", "No speech model yet, open Orvane to download one"},
    {"notice.no_speech", "No speech in that recording"},
    {"notice.not_inserted_retry", "Not inserted, tap the hotkey to retry"},
    {"notice.nothing_heard", "Nothing was heard, check your mic"},
    {"notice.only_filler", "Only filler words, nothing inserted"},
    {"notice.quiet", "Mic level too low, nothing heard"},
    {"notice.secure_field", "Password field, nothing inserted"},
    {"notice.self_focus", "Orvane was in front, nothing inserted"},
    {"notice.stt", "Transcription failed, nothing inserted"},
    {"notice.stt_endpoint_fallback", "Your endpoint did not answer, written on this computer"},
    {"notice.transcribe_retry", "Could not transcribe, tap to retry"},
    {"open.failed", "could not open {place}: {error}"},
    {"open.place.log", "the log's folder"},
    {"open.place.rating", "the Orvane web page"},
    {"open.place.settings", "this desktop's settings"},
    {"open.place.sound", "the sound settings"},
    {"open.place.startup", "the startup applications settings"},
    {"open.place.system_settings", "System Settings"},
    {"open.why.cannot_start", "{program} could not start: {error}"},
    {"open.why.failed", "{program} failed ({status})"},
    {"open.why.no_answer", "{program} gave no answer within {time}"},
    {"open.why.no_opener", "neither xdg-open nor gio is installed"},
    {"open.why.no_pane", "this desktop has no settings page for this permission"},
    {"open.why.no_tool", "no tool for them is installed"},
    {"pair.a_multilingual_model", "a multilingual model"},
    {"pair.an_english_model", "an English-only model"},
    {"pair.download_button", "Download {rec_file} ({size})"},
    {"pair.download_english_only",
     "{model} is English-only, so it cannot type {langs}. Until a multilingual model is on this "
     "{machine}, the hotkey refuses {langs} and English keeps working. Download {rec_file} below. When "
     "it finishes, a Restart button appears here, and restarting switches Orvane to it."},
    {"pair.download_multilingual.one",
     "{langs} needs a multilingual model, and none is on this {machine} yet. Download {rec_file} below. "
     "When it finishes, Orvane starts using it."},
    {"pair.download_multilingual.other",
     "{langs} need a multilingual model, and none is on this {machine} yet. Download {rec_file} below. "
     "When it finishes, Orvane starts using it."},
    {"pair.download_none",
     "No speech model is on this {machine} yet, so the hotkey cannot dictate. Download {rec_file} below. "
     "When it finishes, Orvane starts using it."},
    {"pair.restart",
     "Orvane is still using {loaded}, which is English-only, so the hotkey refuses {langs} for now. "
     "{serving} is on this {machine} and serves {langs}. Restart Orvane to start using it."},
    {"pair.restart_button", "Restart Orvane now"},
    {"perm.nothing_to_grant", "nothing needs granting on this desktop"},
    {"status.hindi_model", "{lang} needs the most accurate model. Download it here."},
    {"status.hotkey_starting",
     "Orvane is still starting the hotkey. This line changes as soon as it is ready."},
    {"status.hotkey_unavailable", "The hotkey cannot work on this desktop: {reason}."},
    {"status.mismatch",
     "Language and model don't match: {lang} needs a multilingual model. Change the model here."},
    {"status.need_hotkey", "Orvane cannot hear your hotkey yet. Allow it under Input Monitoring here."},
    {"status.need_mic", "Orvane cannot hear you yet. Allow the microphone here."},
    {"status.need_model", "Orvane needs its speech model before it can hear you. Download it here."},
    {"status.need_typing.android", "Turn on the Orvane keyboard here, then switch to it in any text box."},
    {"status.need_typing.ios", "Add the Orvane keyboard and allow Full Access here."},
    {"status.need_typing.mac", "Orvane cannot type for you yet. Allow it under Accessibility here."},
    {"status.need_typing.windows", "Orvane cannot type into other apps yet. Open Orvane to fix it."},
    {"status.no_microphone",
     "Orvane cannot hear you: no microphone was found. Connect one to this computer."},
    {"status.ready", "All good! {how}"},
    {"status.ready.hold_one", "Hold {hotkey} for {lang}."},
    {"status.ready.hold_two", "Hold {hotkey} for {lang}, {chord} for {lang2}."},
    {"status.ready.phone_one", "Switch to the Orvane keyboard and tap Speak for {lang}."},
    {"status.ready.phone_two",
     "Switch to the Orvane keyboard and tap Speak for {lang}; the language button switches to {lang2}."},
    {"tray.history", "Keep history on this device"},
    {"tray.lang.primary", "Hotkey: {lang}"},
    {"tray.lang.secondary", "{shift} + hotkey: {lang}"},
    {"tray.lang.swap", "Swap"},
    {"tray.manual", "User manual"},
    {"tray.mode.hold", "Hold to talk"},
    {"tray.mode.toggle", "Press to start, press again to stop"},
    {"tray.open", "Open Orvane"},
    {"tray.quit", "Quit Orvane"},
    {"tray.routing", "Sending to your own endpoint, off this device"},
    {"tray.tip.measuring", "Orvane. Measuring this computer's speed once, this usually takes under a minute"},
    {"tray.tip.no_model",
     "Orvane. No speech model is installed yet: open Orvane and download one under Models"},
    {"tray.tip.one", "Orvane. Dictates in {lang}"},
    {"tray.tip.routed", "{base}. Sending to your own endpoint, off this device"},
    {"tray.tip.starting", "Orvane. Starting, the hotkey is not ready yet"},
    {"tray.tip.two", "Orvane. Hotkey: {lang}, {shift}: {lang2}"},
    {"voicenote.not_here", "voice notes are not in this version of Orvane on this computer yet"},
}};

// Accented look-alikes for 'a'..'z' and 'A'..'Z', all Latin letters, so the pseudo-locale
// still reads as the English text while showing any string that skipped the catalog.
constexpr std::array<std::string_view, 26> kLower = {"à", "ƀ", "ç", "ď", "é", "ƒ", "ĝ", "ĥ", "î",
                                                     "ĵ", "ķ", "ļ", "ɱ", "ñ", "ö", "ƥ", "ʠ", "ŕ",
                                                     "š", "ŧ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
// Indexed by c - 'A', as kLower is by c - 'a'. Every entry is a multi-byte UTF-8 sequence, so the
// output grows in bytes as well as in width.
constexpr std::array<std::string_view, 26> kUpper = {"Å", "Ɓ", "Ç", "Ď", "É", "Ƒ", "Ĝ", "Ĥ", "Î",
                                                     "Ĵ", "Ķ", "Ļ", "Ṁ", "Ñ", "Ö", "Ƥ", "Ǫ", "Ŕ",
                                                     "Š", "Ŧ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};

// Length of the placeholder "{name}" starting at `i`, or 0 when none starts there.
std::size_t placeholder_at(std::string_view text, std::size_t i) {
  // Callers must pass i < text.size(), since text[i] is read without a check. A '{' with no later
  // '}' returns 0, and so does the empty "{}". In both cases the brace is then copied as an
  // ordinary byte.
  if (text[i] != '{') return 0;
  // Only the nearest closing brace counts. "{a{b}" is scanned as the name a{b and rejected, so its
  // first '{' is copied and the inner "{b}" is found on a later call.
  const std::size_t close = text.find('}', i + 1);
  if (close == std::string_view::npos || close == i + 1) return 0;
  for (std::size_t j = i + 1; j < close; ++j) {
    const char c = text[j];
    // Uses the same character rule as placeholder_name in i18n.cpp. Keeping the two equal means
    // every placeholder left intact here is one that fill will substitute.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return 0;
  }
  // The length includes both braces. For "{error})" at 0, close is 6 and 7 is returned.
  return close - i + 1;
}

}  // namespace

// A span over a constexpr array with static storage, so it stays valid for the whole run. The
// order it exposes is the order english() bisects on.
std::span<const KeyText> english_table() { return kTable; }

// Worked example for "Hi {name}": H becomes Ĥ, i becomes î, and the space and {name} are copied.
// The nine characters give (27 + 9) / 10 = 3 dots, so the result is "[!! Ĥî {name} ··· !!]".
std::string pseudo_localize(std::string_view english) {
  // The opening and closing markers bound the text, so a display that clips it loses the closing
  // marker.
  std::string out = "[!! ";
  // i moves by a whole placeholder or by one byte. It therefore lands exactly on english.size(),
  // and placeholder_at is only asked about positions inside the text.
  for (std::size_t i = 0; i < english.size();) {
    // Checked before the letter mapping, so a name such as {error} keeps its letters. A mapped
    // name would no longer match any pair passed to fill.
    if (const std::size_t n = placeholder_at(english, i)) {
      // The placeholder is copied byte for byte, braces included, so "{error}" stays "{error}" in
      // the qps catalog and trf still fills it.
      out.append(english.substr(i, n));
      i += n;
      continue;
    }
    // Bytes outside the ASCII letter ranges are copied unchanged. This includes every byte of a
    // multi-byte UTF-8 sequence, so non-ASCII input stays well-formed.
    const char c = english[i++];
    // c - 'a' is 0 to 25 only inside this range, so the index stays within the 26 entries. The
    // same holds for c - 'A' in the branch below.
    if (c >= 'a' && c <= 'z')
      out.append(kLower[static_cast<std::size_t>(c - 'a')]);
    else if (c >= 'A' && c <= 'Z')
      out.append(kUpper[static_cast<std::size_t>(c - 'A')]);
    else
      out.push_back(c);
  }
  // Separates the text from the padding. An empty input still gets both markers with spaces
  // between them and no dots, since 9 / 10 is 0.
  out.push_back(' ');
  // Three tenths of the length in characters, rounded up: room for longer translations.
  const std::size_t dots = (unicode::scalar_count(english) * 3 + 9) / 10;
  // Each dot is U+00B7: two bytes in UTF-8, one character on screen.
  for (std::size_t i = 0; i < dots; ++i) out.append("\u00B7");
  out.append(" !!]");
  return out;
}

}  // namespace orvane_core::i18n
