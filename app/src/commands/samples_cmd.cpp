/*
 * Exposes two built-in sample clips, "ur" and "ar", to the pages: it lists their sentences,
 * returns each clip as a base64 WAV data URL, and decodes a clip to test speech recognition. A
 * decode builds an ordered, de-duplicated list of multilingual models. That list comes from the
 * pinned model, then the automatic choice, then installed catalog models, then the starter model.
 * It loads the first model that succeeds and transcribes the clip. Its result is cleaned with the
 * user's settings and scored against the sentence. A process-wide flag lets only one decode run at
 * a time.
 */
#include <orvane/app/samples_cmd.hpp>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <orvane/core/capture.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/core/embedded.hpp>
#include <orvane/core/rules.hpp>
#include <orvane/core/samples.hpp>
#include <orvane/core/selftest.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/core/unicode.hpp>
#include <orvane/core/wav.hpp>

namespace orvane_app_lib::sample_data {
// The clips "ur.wav" and "ar.wav" with the texts they were spoken from.
std::span<const orvane_core::embedded::File> files();
}  // namespace orvane_app_lib::sample_data

namespace orvane_app_lib::samples_cmd {

namespace models = orvane_core::models;
using models::LanguageNeed;
using orvane_core::json::Dom;
using orvane_core::settings::Settings;

Dom SampleText::to_json() const {
  Dom d = Dom::object();
  d["code"] = code;
  d["said"] = said;
  return d;
}

Dom SampleResult::to_json() const {
  Dom d = Dom::object();
  d["text"] = text;
  d["matched"] = matched;
  d["total"] = total;
  return d;
}

// Matches only the exact file name against a fixed list, ignoring the folder; a renamed copy of a
// listed model counts as not multilingual and is dropped from candidates.
bool is_multilingual(const fs::path& model) {
  static constexpr std::string_view kFiles[] = {
      "ggml-tiny.bin",  "ggml-tiny-q5_1.bin",  "ggml-base.bin",        "ggml-base-q5_1.bin",
      "ggml-small.bin", "ggml-small-q5_1.bin", "ggml-medium-q5_0.bin", "ggml-large-v3-turbo-q5_0.bin"};
  const std::string name = model.filename().string();
  return std::find(std::begin(kFiles), std::end(kFiles), name) != std::end(kFiles);
}

// Any code other than "ur" or "ar" yields an empty span, which sample_clip and wav::parse then
// treat as no sample.
std::span<const unsigned char> clip_bytes(std::string_view code) {
  if (code != "ur" && code != "ar") return {};
  const auto* f = orvane_core::embedded::find(sample_data::files(), fmt::format("{}.wav", code));
  return f ? f->bytes : std::span<const unsigned char>{};
}

std::string base64(std::span<const unsigned char> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Prefilled with '=' so padding needs no extra writes. For example, 4 bytes give (4+2)/3*4 = 8
  // characters: one full group, then a 1-byte tail writes 2 characters and leaves "==".
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  std::size_t o = 0, i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // A 2-byte tail writes three characters and keeps a single '='.
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) out[o++] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Codes that samples::get does not know are skipped, so the list may hold fewer than two rows.
std::vector<SampleText> sample_texts() {
  std::vector<SampleText> rows;
  for (std::string_view code : {"ur", "ar"})
    if (auto s = orvane_core::samples::get(code))
      rows.push_back({std::string(s->code), std::string(s->sentence)});
  return rows;
}

std::expected<std::string, std::string> sample_clip(std::string_view code) {
  const auto bytes = clip_bytes(code);
  if (bytes.empty()) return std::unexpected(fmt::format("no sample for {}", code));
  static constexpr std::string_view kPrefix = "data:audio/wav;base64,";
  std::string url;
  // Reserves the exact final length: prefix plus the encoded size.
  url.reserve(kPrefix.size() + (bytes.size() + 2) / 3 * 4);
  url += kPrefix;
  url += base64(bytes);
  return url;
}

namespace {

// The saved settings; their defaults when they cannot be read.
Settings settings_or_defaults(const fs::path& data_dir) {
  auto loaded = Settings::load_or_init(data_dir);
  return loaded ? std::move(loaded->first) : Settings::defaults();
}

// The need is always Multilingual, whatever the saved languages are; add skips models that are not
// multilingual and any path already listed, keeping first-found order.
std::vector<fs::path> candidates(const Context& ctx, const Settings& s) {
  const auto profile = ctx.profile(s);
  const auto need = LanguageNeed::Multilingual;

  std::vector<fs::path> list;
  const auto add = [&list](const fs::path& p) {
    if (is_multilingual(p) && std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
  };
  if (auto p = ctx.resolve_model_for(s, ctx.data_dir, profile, need)) add(*p);
  // Clearing the pin asks the resolver for its automatic choice, so a pinned model that is not
  // multilingual still leaves a usable candidate.
  Settings automatic = s;
  automatic.model.reset();
  if (auto p = ctx.resolve_model_for(automatic, ctx.data_dir, profile, need)) add(*p);
  for (const models::ModelEntry* e : ctx.resolution_order(profile, need)) {
    const fs::path p = ctx.models_dir() / e->file;
    std::error_code ec;
    // The error_code overload cannot throw; catalog files not on disk are skipped.
    if (fs::exists(p, ec)) add(p);
  }
  if (ctx.starter_dir)
    if (const auto* e = models::starter(*ctx.starter_dir, need)) add(*ctx.starter_dir / e->file);
  return list;
}

// Held by the one decode under way: a second one would load a second speech model.
class DecodeTurn {
 public:
  // exchange returns the previous value, so the turn is held only when the flag was false. A
  // refused turn never clears the flag in its destructor, so it cannot release another decode.
  DecodeTurn() : held_(!busy().exchange(true)) {}
  ~DecodeTurn() {
    if (held_) busy().store(false);
  }
  DecodeTurn(const DecodeTurn&) = delete;
  DecodeTurn& operator=(const DecodeTurn&) = delete;
  explicit operator bool() const { return held_; }

 private:
  static std::atomic<bool>& busy() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  bool held_;
};

}  // namespace

std::vector<fs::path> sample_models(const Context& ctx) {
  return candidates(ctx, settings_or_defaults(ctx.data_dir));
}

// Half the logical processors, kept between 4 and 12: 16 gives 8, 6 gives 4, 32 gives 12, and 0
// (count unknown) gives 4.
int decode_threads(unsigned logical_processors) {
  if (logical_processors == 0) return 4;
  return static_cast<int>(std::clamp(logical_processors / 2, 4u, 12u));
}

std::expected<SampleResult, std::string> decode(const Context& ctx, std::string_view code) {
  const auto sample = orvane_core::samples::get(code);
  if (!sample) return std::unexpected(fmt::format("no sample for {}", code));
  // Taken after the sample check and before any model loads; a second concurrent decode returns
  // kDecodeBusy.
  const DecodeTurn turn;
  if (!turn) return std::unexpected(std::string(kDecodeBusy));
  const Settings s = settings_or_defaults(ctx.data_dir);
  const std::vector<fs::path> models = candidates(ctx, s);
  if (models.empty()) return std::unexpected("No speech model on this computer can write this sample yet.");
  auto wav = orvane_core::wav::parse(clip_bytes(code));
  if (!wav) return std::unexpected(wav.error());

  std::optional<orvane_core::stt::WhisperStt> model;
  std::string last_failure;
  // Each candidate is tried in order and the first that loads is kept; if none loads, only the
  // last failure is reported.
  for (const fs::path& p : models) {
    auto loaded = orvane_core::stt::WhisperStt::load(p);
    if (loaded) {
      model = std::move(*loaded);
      break;
    }
    last_failure = loaded.error().display();
  }
  if (!model) return std::unexpected(last_failure);

  const auto pcm = orvane_core::audio::to_whisper_pcm(wav->samples, wav->channels, wav->rate);
  auto heard =
      model->transcribe(pcm, decode_threads(std::thread::hardware_concurrency()), sample->code, std::nullopt);
  if (!heard) return std::unexpected(heard.error().display());

  // An empty dictionary is used, with only the user's three cleanup switches, so the score
  // reflects the model and the rules alone.
  const std::string cleaned = orvane_core::rules::apply(
      *heard, orvane_core::dictionary::Dictionary{},
      {s.cleanup.remove_fillers, s.cleanup.spoken_punctuation, s.cleanup.format_times});
  const std::string text(orvane_core::unicode::trim(cleaned));
  // Scores the spoken sentence against the trimmed transcript; the matched and total counts go
  // back to the page.
  const auto score = orvane_core::selftest::score(sample->sentence, text);
  if (!score) return std::unexpected(score.error());
  return SampleResult{text, score->matched, score->total};
}

}  // namespace orvane_app_lib::samples_cmd
