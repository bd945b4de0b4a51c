#pragma once
// How well each speech-model size recognises each dictation language, and which
// larger model would help on this machine. Pure; English sentences only.

#include <cstdint>
#include <optional>
#include <string>

#include <orvane/core/language.hpp>
#include <orvane/core/models.hpp>
#include <orvane/core/recommend.hpp>

namespace orvane_core::accuracy {

enum class Basis : std::uint8_t { OwnDictation, ReadSpeech, Estimated };
enum class Band : std::uint8_t { Strong, Usable, Rough, NotUsable };
enum class Fit : std::uint8_t { Fits, Slow, NoMemory, NeedsGpu };

struct Expectation {
  Basis basis = Basis::ReadSpeech;
  Band band = Band::Strong;
  std::uint8_t wer_low = 0;   // word error rate in whole percent
  std::uint8_t wer_high = 0;  // equal to wer_low for one measurement
  // One sentence on how well this model does in `language`.
  std::string label(Language language) const;
  bool operator==(const Expectation&) const = default;
};

struct Step {
  std::string model_id;
  std::uint64_t bytes = 0;
  Expectation expectation;
  Fit fit = Fit::Fits;
  float seconds_per_10s = 0.0f;  // 0.0 for NoMemory and NeedsGpu
  float target_seconds = 0.0f;
  models::SttClass stt_class = models::SttClass::Tiny;
};

struct Upgrade {
  std::optional<Step> step;  // none: no larger class improves the language
  bool stays_rough = false;
  // One sentence of advice for the language at the current class.
  std::string label(Language language, models::SttClass current) const;
};

// The expectation table's cell.
Expectation expected(Language language, models::SttClass stt_class);
// The advice for a language at the current class on this machine.
Upgrade upgrade_from(Language language, models::SttClass current, const models::HardwareProfile& machine);

}  // namespace orvane_core::accuracy
