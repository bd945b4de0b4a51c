#pragma once
// Which speech model suits the machine, and the one-time CPU benchmark that
// gives the machine its CPU class. No state; the caller's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvane/core/language_need.hpp>
#include <orvane/core/models.hpp>

namespace orvane_core::models {

// The machine as the catalog sees it; built fresh by the shell for every use.
struct HardwareProfile {
  std::uint32_t ram_mb = 0;
  std::uint32_t logical_cores = 0;
  std::uint8_t cpu_class = 0;  // 0 not measured, 1 slow, 2 mid, 3 fast
  bool gpu = false;
};

// How well the recommended model suits the machine.
enum class Quality { Recommended, Fallback, Slow };

// The English text of a quality ("recommended for your machine", ...).
std::string_view label(Quality q);

// The result of `recommend`; every text is static.
struct Recommendation {
  std::string_view id;                      // a catalog speech-model id
  std::string_view reason;                  // one of the five English reason texts
  std::optional<std::string_view> cleanup;  // the language model to pair, if any
  Quality quality = Quality::Recommended;
  bool operator==(const Recommendation&) const = default;
};

// The cleanup language model for the machine: "qwen3-4b-q4" above 9277 MiB
// with CPU class 3, else "qwen3-1.7b-q4".
std::string_view cleanup_choice(const HardwareProfile& p);

// The memory budget in MiB left for a speech model (0 when nothing fits).
std::uint32_t ram_available_for_stt(const HardwareProfile& p);

// The Auto ladder for the machine and need, best first, limited to the rows
// that fit the memory budget. May be empty.
std::vector<const ModelEntry*> auto_order(const HardwareProfile& p, LanguageNeed need);

// One speech model with its reason, quality and cleanup pairing. Never fails.
Recommendation recommend(const HardwareProfile& p, LanguageNeed need);

// A quality or reason text in the active interface language; any other text unchanged.
std::string say(std::string_view text);

}  // namespace orvane_core::models

namespace orvane_core::hardware {

// The benchmark clip: 16000 samples (one second at 16 kHz mono), a rising
// sweep with a little noise; identical on every call and machine.
std::vector<float> bench_sample();

// The CPU class of a benchmark time: 3 at most 900 ms, 2 at most 2200 ms, else 1.
std::uint8_t cpu_class_for(std::uint64_t ms);

// Transcribes a slice of 16 kHz mono samples; whatever it returns is dropped.
using Transcribe = std::function<void(std::span<const float>)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Times three transcriptions of the clip and keeps the shortest: (CPU class
// 1..3, that duration). `clock` defaults to the monotonic clock.
std::pair<std::uint8_t, std::chrono::nanoseconds> benchmark_cpu(const Transcribe& transcribe,
                                                                const Clock& clock = {});

}  // namespace orvane_core::hardware
