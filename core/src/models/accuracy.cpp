/*
 * Maps each language and speech-model class to an expected word error rate and a quality band,
 * read from a fixed table. `upgrade_from` tries every larger class that improves the band or the
 * error bucket. It prices each one against this machine's GPU, memory budget and speed target,
 * then picks one step. `Expectation::label` and `Upgrade::label` turn the results into user-facing
 * sentences. The table is indexed by the numeric values of `Language` and `SttClass`, so their
 * order must match its rows and columns.
 */
#include <orvane/core/accuracy.hpp>

#include <array>
#include <vector>

#include <fmt/format.h>

namespace orvane_core::accuracy {
namespace {

using models::SttClass;

// One table cell: a band plus the low and high word error rate in percent. Low equals high when
// one figure was measured.
struct Cell {
  Band band;
  std::uint8_t low, high;
};

constexpr Band kS = Band::Strong, kU = Band::Usable, kR = Band::Rough, kN = Band::NotUsable;

// Rows in Language order, columns Tiny, Base, Small, Medium, LargeTurbo.
constexpr std::array<std::array<Cell, 5>, 7> kTable = {{
    {{{kS, 16, 16}, {kS, 12, 12}, {kS, 8, 8}, {kS, 5, 5}, {kS, 6, 6}}},
    {{{kS, 20, 20}, {kS, 11, 11}, {kS, 7, 7}, {kS, 7, 7}, {kS, 3, 3}}},
    {{{kR, 43, 43}, {kU, 31, 31}, {kS, 16, 16}, {kS, 12, 12}, {kS, 10, 10}}},
    {{{kN, 69, 69}, {kR, 47, 47}, {kU, 29, 29}, {kS, 19, 19}, {kS, 15, 15}}},
    {{{kN, 112, 112}, {kN, 104, 104}, {kR, 61, 61}, {kR, 41, 41}, {kU, 31, 31}}},
    {{{kN, 71, 79}, {kR, 50, 61}, {kR, 34, 44}, {kR, 24, 43}, {kR, 14, 44}}},
    {{{kN, 108, 108}, {kN, 113, 113}, {kN, 106, 106}, {kN, 104, 104}, {kN, 94, 94}}},
}};

// Ascending class order. `upgrade_from` skips entries with `c <= current_class`, which relies on
// the enum ordering.
constexpr std::array<SttClass, 5> kClasses = {SttClass::Tiny, SttClass::Base, SttClass::Small,
                                              SttClass::Medium, SttClass::LargeTurbo};

// Buckets are below 21, 21 to 35, 36 to 65, and above 65. Example: 50 gives bucket 2 and 34 gives
// bucket 1, so 50 to 34 counts as an improvement even within the same band.
int bucket(std::uint8_t wer_low) {
  if (wer_low < 21) return 0;
  if (wer_low <= 35) return 1;
  if (wer_low <= 65) return 2;
  return 3;
}

// Tiny is never an upgrade target, because only classes above the current one are priced.
const char* model_for(SttClass c) {
  switch (c) {
    case SttClass::Base: return "whisper-base";
    case SttClass::Small: return "whisper-small";
    case SttClass::Medium: return "whisper-medium-q5";
    case SttClass::LargeTurbo: return "whisper-large-v3-turbo-q5";
    case SttClass::Tiny: break;
  }
  return "";
}

// Returns seconds of processing per 10 seconds of speech. A `cpu_class` of 3 uses the fast figures
// and 1 the slow ones; any other value uses twice the fast ones. Example: Small on `cpu_class` 2
// gives 1.98 × 2 = 3.96 s.
float speed(SttClass c, const models::HardwareProfile& m) {
  const std::size_t i = static_cast<std::size_t>(c) - 1;  // Base first
  constexpr std::array<float, 4> gpu = {0.29f, 0.67f, 1.69f, 1.97f};
  constexpr std::array<float, 4> fast = {0.67f, 1.98f, 5.87f, 11.23f};
  constexpr std::array<float, 4> slow = {3.9f, 12.4f, 38.8f, 55.0f};
  if (m.gpu) return gpu[i];
  if (m.cpu_class == 3) return fast[i];
  if (m.cpu_class == 1) return slow[i];
  return fast[i] * 2.0f;
}

// Hindi, Urdu and Bengali allow 8 s per 10 s of speech. Other languages allow 6 s on `cpu_class` 1
// and 2 s elsewhere.
float target_for(Language l, const models::HardwareProfile& m) {
  if (l == Language::Hindi || l == Language::Urdu || l == Language::Bengali) return 8.0f;
  return m.cpu_class == 1 ? 6.0f : 2.0f;
}

bool single(const Expectation& e) { return e.wer_low == e.wer_high; }

bool rough(Band b) { return b == Band::Rough || b == Band::NotUsable; }

// Ranks the faults used when nothing fits: Slow is preferred over NeedsGpu, which is preferred
// over NoMemory.
int fit_rank(Fit f) {
  switch (f) {
    case Fit::Slow: return 0;
    case Fit::NeedsGpu: return 1;
    case Fit::NoMemory: return 2;
    case Fit::Fits: break;
  }
  return -1;
}

}  // namespace

// Only Urdu is marked as measured on own dictation; every other language gets ReadSpeech, so this
// function never yields the estimated basis.
Expectation expected(Language language, SttClass stt_class) {
  const Cell& c = kTable[static_cast<std::size_t>(language)][static_cast<std::size_t>(stt_class)];
  return {language == Language::Urdu ? Basis::OwnDictation : Basis::ReadSpeech, c.band, c.low, c.high};
}

std::string Expectation::label(Language language) const {
  const std::string range = wer_low == wer_high ? fmt::format("about {}%", wer_low)
                                                : fmt::format("about {} to {}%", wer_low, wer_high);
  const char* basis_text = basis == Basis::OwnDictation ? "measured on our own dictation recordings"
                           : basis == Basis::ReadSpeech
                               ? "measured on read speech; expect a little worse when dictating"
                               : "estimated, not yet measured for this language";
  const auto name = language::english_name(language);
  switch (band) {
    case Band::Strong:
      return fmt::format("{}: strong on this model, {} word error rate ({}).", name, range, basis_text);
    case Band::Usable:
      return fmt::format(
          "{}: usable for drafting, {} of words may need a quick fix ({}). A larger model or your own cloud "
          "endpoint does better.",
          name, range, basis_text);
    case Band::Rough:
      return fmt::format(
          "{}: rough on this model, {} word error rate ({}). A larger model or your own cloud endpoint is "
          "recommended.",
          name, range, basis_text);
    case Band::NotUsable:
      return fmt::format(
          "{}: not usable on this model, {} word error rate ({}). Use a larger model or your own cloud endpoint.",
          name, range, basis_text);
  }
  return {};
}

// Builds one candidate step per larger class that improves on the current one, then chooses among
// them. Fitting candidates come first, picking the best band and then the smallest download. A
// lone candidate is offered even if it does not fit. Otherwise the mildest fault wins, then the
// best band.
Upgrade upgrade_from(Language language, SttClass current_class, const models::HardwareProfile& machine) {
  const Expectation current = expected(language, current_class);
  const std::int64_t budget = models::ram_available_for_stt(machine);
  const float target = target_for(language, machine);
  std::vector<Step> candidates;
  for (SttClass c : kClasses) {
    if (c <= current_class) continue;
    const Expectation e = expected(language, c);
    // A smaller band value is better: Strong is first in the `Band` enum. Example: Base at Usable
    // 31 becomes Small at Strong 16, which improves both tests.
    if (!(e.band < current.band || bucket(e.wer_low) < bucket(current.wer_low))) continue;
    const models::ModelEntry* row = models::find(model_for(c));
    Step s;
    s.model_id = model_for(c);
    s.bytes = row ? row->bytes : 0;
    s.expectation = e;
    s.target_seconds = target;
    s.stt_class = c;
    // This check comes before memory, so without a GPU LargeTurbo is always reported as NeedsGpu.
    // It gets no speed figure.
    if (c == SttClass::LargeTurbo && !machine.gpu) {
      s.fit = Fit::NeedsGpu;
    } else if (row && static_cast<std::int64_t>(row->ram_mb) > budget) {
      s.fit = Fit::NoMemory;
    } else {
      s.seconds_per_10s = speed(c, machine);
      // Example: Medium on `cpu_class` 1 costs 38.8 s against a 6 s target, so it is Slow.
      s.fit = s.seconds_per_10s > target ? Fit::Slow : Fit::Fits;
    }
    candidates.push_back(std::move(s));
  }

  Upgrade up;
  const Step* best = nullptr;
  for (const Step& s : candidates) {
    if (s.fit != Fit::Fits) continue;
    if (!best || s.expectation.band < best->expectation.band ||
        (s.expectation.band == best->expectation.band && s.bytes < best->bytes))
      best = &s;
  }
  // With exactly one candidate, it is shown even when it does not fit, so the label can say why.
  if (!best && candidates.size() == 1) best = &candidates.front();
  // Reached only when nothing fits and there are two or more candidates. With no candidates,
  // `best` stays null and no step is offered.
  if (!best) {
    for (const Step& s : candidates) {
      if (!best || fit_rank(s.fit) < fit_rank(best->fit) ||
          (fit_rank(s.fit) == fit_rank(best->fit) && s.expectation.band < best->expectation.band))
        best = &s;
    }
  }
  if (best) up.step = *best;
  // A step that does not fit leaves the user on the current band, so that band decides
  // `stays_rough`.
  const Band ends_with = up.step && up.step->fit == Fit::Fits ? up.step->expectation.band : current.band;
  up.stays_rough = rough(ends_with);
  return up;
}

std::string Upgrade::label(Language language, SttClass current_class) const {
  const auto name = language::english_name(language);
  if (!step) {
    return stays_rough
               ? fmt::format(
                     "{}: no model we ship reaches usable quality here, so your own cloud endpoint is the "
                     "honest option.",
                     name)
               : fmt::format("{}: nothing larger measurably improves this, so stay where you are.", name);
  }
  const Expectation current = expected(language, current_class);
  const Expectation& s = step->expectation;
  std::string change;
  // Uses single percentages when both cells have one figure. Ranges whose high ends differ get the
  // range wording. Otherwise only the low figure changed. Example: 34 to 44 going to 14 to 44
  // reads as 34% to 14% on the language alone, with the mixed case unchanged at 44%.
  if (single(current) && single(s))
    change = fmt::format("from about {}% to about {}% word error rate", current.wer_low, s.wer_low);
  else if (s.wer_high != current.wer_high)
    change = fmt::format("from about {} to {}% down to about {} to {}%", current.wer_low, current.wer_high,
                         s.wer_low, s.wer_high);
  else
    change = fmt::format(
        "from about {}% to about {}% on {} alone, with mixed {} and English unchanged at about {}%",
        current.wer_low, s.wer_low, name, name, s.wer_high);
  // Integer division truncates. Example: 574041195 bytes gives 547 MB.
  std::string out = fmt::format("{}: {} takes this {}, a {} MB download.", name, step->model_id, change,
                                step->bytes / 1048576);
  switch (step->fit) {
    case Fit::Slow:
      out += fmt::format(
          " It runs at about {:.1f} seconds per 10 seconds of speech on this machine, against a {:.0f} second "
          "target, so dictation will feel slower.",
          step->seconds_per_10s, step->target_seconds);
      break;
    case Fit::NoMemory: out += " This machine does not have the memory to run it."; break;
    case Fit::NeedsGpu:
      out +=
          " It needs GPU acceleration, which this build does not have yet, so it is not offered on processor alone.";
      break;
    case Fit::Fits: break;
  }
  if (stays_rough)
    out += step->fit == Fit::Fits ? " Even then it stays rough, so your own cloud endpoint is worth weighing."
                                  : " Until then, your own cloud endpoint is the reliable route.";
  return out;
}

}  // namespace orvane_core::accuracy
