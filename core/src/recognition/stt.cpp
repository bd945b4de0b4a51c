/*
 * Wraps whisper.cpp for dictation: it loads a model context on the CPU, keeps a decoding state
 * ready ahead of use, turns a recording into text, and reports which GPU backend the library
 * logged. A WhisperStt holds the shared context. prepare() starts a worker that builds a state
 * and, when recent holds were long enough, warms it with a silent decode. take_state() collects
 * that state (or builds a new one) for transcribe_measured(). retire() then frees the used state
 * on a background task, one at a time. All library log lines pass through one hook, which filters
 * detector chatter, echoes to stderr and, during loads, updates the mutex-guarded GPU status.
 */
#include <orvane/core/stt.hpp>

#include <orvane/core/audio_input.hpp>
#include <orvane/core/memory.hpp>
#include <orvane/core/unicode.hpp>

#include <whisper.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

namespace orvane_core::stt {

static_assert(audio::kSpeechSampleRate == WHISPER_SAMPLE_RATE,
              "whisper.cpp takes another rate than the recordings are brought to");

namespace {

std::mutex gpu_lock;
GpuStatus gpu_value;  // protected by gpu_lock
// Counts live LoadGuards; the log hook parses GPU status only while this is above zero.
std::atomic<int> loads_in_progress{0};

void log_hook(ggml_log_level level, const char* text, void*) {
  if (!text) return;
  // The detector is fed every few tens of milliseconds during a recording; its per-call notes
  // would drown everything else.
  if (level == GGML_LOG_LEVEL_INFO &&
      std::string_view(text).starts_with("whisper_vad_detect_speech_no_reset:"))
    return;
  // Lines are sanitized before they reach stderr and before gpu_status_from_log parses them.
  const std::string line = unicode::sanitize(text);
  std::fputs(line.c_str(), stderr);
  if (loads_in_progress.load() > 0)
    if (auto s = gpu_status_from_log(line)) set_gpu_status(*s);
}

void install_log_hook() {
  static std::once_flag once;
  // The hook is process-wide, so concurrent first loads install it exactly once.
  std::call_once(once, [] { whisper_log_set(log_hook, nullptr); });
}

// A freed state's pages go back to the system at once (see memory.hpp).
void free_state(whisper_state* s) {
  whisper_free_state(s);
  memory::give_back();
}

// One second of silence: whisper_full takes nothing shorter than 100 ms, and the encoder
// runs its whole window whatever the length.
constexpr std::size_t kWarmUpSamples = audio::kSpeechSampleRate;

// Decodes silence on a fresh state, so that the buffers a first decode allocates and the
// pages it first touches are paid for during the hold, not after the release. The
// temperature stays at 0: sampling would advance the state's random generator, and the
// real decode would then not be the one a fresh state gives. `stop` ends it between stages.
void warm_up(whisper_context* ctx, whisper_state* state, std::int32_t threads,
             const std::atomic<bool>& stop) {
  const std::vector<float> silence(kWarmUpSamples, 0.0f);
  // The language is fixed to English with no prompt; only the buffer and page setup matter here,
  // not the text.
  whisper_full_params p = decode_params(threads, "en", nullptr);
  p.temperature = 0.0f;
  p.temperature_inc = 0.0f;
  p.single_segment = true;
  p.no_timestamps = true;
  p.max_tokens = 1;
  // A captureless lambda converts to the C function pointer. The user data is the stop flag, which
  // the callback only reads. const_cast is needed only because the field is a non-const void
  // pointer.
  p.abort_callback = [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(); };
  p.abort_callback_user_data = const_cast<std::atomic<bool>*>(&stop);
  (void)whisper_full_with_state(ctx, state, p, silence.data(), static_cast<int>(silence.size()));
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Holds remembered for the warm-up decision.
constexpr std::size_t kHoldsKept = 5;

// Keeps loads_in_progress raised for the scope of one model init, and lowers it on every exit from
// that scope.
struct LoadGuard {
  LoadGuard() { ++loads_in_progress; }
  ~LoadGuard() { --loads_in_progress; }
};

}  // namespace

GpuStatus gpu_status() {
  std::lock_guard g(gpu_lock);
  return gpu_value;
}

void set_gpu_status(GpuStatus status) {
  std::lock_guard g(gpu_lock);
  gpu_value = std::move(status);
}

// For example, "whisper_backend_init_gpu: using Vulkan backend" yields Backend with the name
// "Vulkan". The 13-character minimum is the length of "using " plus "backend", so the name length
// never goes negative; "using backend" itself yields an empty name. Any other line yields nullopt.
std::optional<GpuStatus> gpu_status_from_log(std::string_view line) {
  constexpr std::string_view tag = "whisper_backend_init_gpu:";
  if (!line.starts_with(tag)) return std::nullopt;
  const std::string_view rest = unicode::trim(line.substr(tag.size()));
  if (rest.starts_with("no GPU found")) return GpuStatus{GpuStatus::Kind::NoGpu, {}};
  if (rest.size() >= 13 && rest.starts_with("using ") && rest.ends_with("backend")) {
    const std::string_view name = rest.substr(6, rest.size() - 6 - 7);
    return GpuStatus{GpuStatus::Kind::Backend, std::string(unicode::trim(name))};
  }
  return std::nullopt;
}

// Greedy decoding with a single candidate. no_context keeps each decode independent of earlier
// text. language and prompt are stored as pointers, so they must outlive the decode.
whisper_full_params decode_params(std::int32_t threads, const char* language, const char* prompt) {
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.greedy.best_of = 1;
  p.language = language;
  p.n_threads = usable_threads(threads);
  p.print_special = false;
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  p.no_context = true;
  p.suppress_blank = true;
  p.initial_prompt = prompt;
  return p;
}

// The path is checked as UTF-8 before anything is loaded. The hook and the large-block setting are
// installed before the first context exists. On failure, the GPU status keeps whatever the log
// produced.
std::expected<WhisperStt, CoreError> WhisperStt::load(const std::filesystem::path& model, Adjust adjust) {
  install_log_hook();
  memory::map_large_blocks();
  const std::string path = model.string();
  if (!unicode::is_valid_utf8(path)) return std::unexpected(CoreError::stt("model path is not valid UTF-8"));
  whisper_context* raw = nullptr;
  {
    LoadGuard loading;
    whisper_context_params cp = whisper_context_default_params();
    cp.use_gpu = false;
    cp.flash_attn = false;
    cp.gpu_device = 0;
    cp.dtw_token_timestamps = false;
    // Only this init runs under the LoadGuard, so log lines from later decodes never change the
    // GPU status.
    raw = whisper_init_from_file_with_params_no_state(path.c_str(), cp);
  }
  if (!raw)
    return std::unexpected(CoreError::stt(fmt::format("model load: failed to load the model from {}", path)));
  // The context was built with use_gpu off, so this overwrites anything parsed from the log during
  // init.
  set_gpu_status(GpuStatus{GpuStatus::Kind::NoGpu, {}});
  WhisperStt s;
  // whisper_free runs when the last holder lets go, which may be a prepare worker rather than this
  // object.
  s.ctx_ = std::shared_ptr<whisper_context>(raw, whisper_free);
  s.adjust_ = std::move(adjust);
  return s;
}

WhisperStt& WhisperStt::operator=(WhisperStt&& other) noexcept {
  if (this != &other) {
    // This object's pending state is retired against its own context before that context is
    // replaced.
    discard_prepared();
    ctx_ = std::move(other.ctx_);
    adjust_ = std::move(other.adjust_);
    prepared_ = std::move(other.prepared_);
    stop_warm_up_ = std::move(other.stop_warm_up_);
    warm_up_ms_ = std::move(other.warm_up_ms_);
    holds_ms_ = std::move(other.holds_ms_);
    prepared_at_ = other.prepared_at_;
    // Any free still running for this object is waited on before other's future is adopted, so no
    // task is dropped unwaited.
    wait_retired();
    retired_ = std::move(other.retired_);
  }
  return *this;
}

WhisperStt::~WhisperStt() {
  // The order matters: discarding retires the pending state, and waiting ensures no background
  // free outlives the object.
  discard_prepared();
  wait_retired();
}

void WhisperStt::wait_retired() {
  if (retired_.valid()) retired_.get();
}

// Null states are ignored. retired_ holds at most one task: the previous free is awaited before
// the next one starts.
void WhisperStt::retire(whisper_state* state) {
  if (!state) return;
  wait_retired();
  // Unmapping and trimming take tens of milliseconds the text need not wait for.
  retired_ = std::async(std::launch::async, [state] { free_state(state); });
}

// Compares the median of recent holds (the upper one for even counts) with the last measured
// warm-up. For holds {800, 1200, 3000} ms and a warm-up of 900 ms, 1200 ≥ 900, so it warms up.
// With no history or no measured warm-up, the answer is always yes.
bool worth_warming_up(std::span<const double> recent_holds_ms, std::optional<double> last_warm_up_ms) {
  if (recent_holds_ms.empty() || !last_warm_up_ms) return true;
  std::vector<double> holds(recent_holds_ms.begin(), recent_holds_ms.end());
  const auto middle = holds.begin() + static_cast<std::ptrdiff_t>(holds.size() / 2);
  std::nth_element(holds.begin(), middle, holds.end());
  return *middle >= *last_warm_up_ms;
}

void WhisperStt::prepare(std::int32_t threads) {
  // Does nothing while a prepared state is still pending, or when there is no context (for
  // example, after a move).
  if (prepared_.valid() || !ctx_) return;
  prepared_at_ = std::chrono::steady_clock::now();
  // A negative stored value means no warm-up has been measured yet.
  const double last = warm_up_ms_->load();
  const bool warm = worth_warming_up(holds_ms_, last < 0 ? std::nullopt : std::optional<double>(last));
  stop_warm_up_ = std::make_shared<std::atomic<bool>>(false);
  // The worker holds the context too, so a state never outlives its model.
  prepared_ =
      std::async(std::launch::async, [ctx = ctx_, stop = stop_warm_up_, took = warm_up_ms_, warm, threads] {
        const auto start = std::chrono::steady_clock::now();
        whisper_state* s = whisper_init_state(ctx.get());
        // Stopped or not, it ends after its encoder pass, which is what a
        // release waits for.
        if (s && warm) {
          warm_up(ctx.get(), s, usable_threads(threads), *stop);
          // The recorded time covers state creation plus warm-up, and it is stored only when a
          // warm-up ran.
          took->store(ms_since(start));
        }
        return s;
      });
}

void WhisperStt::stop_warm_up() {
  // The worker keeps its own copy of the flag, so resetting here does not end its view of the stop
  // request.
  if (stop_warm_up_) stop_warm_up_->store(true);
  stop_warm_up_.reset();
}

void WhisperStt::discard_prepared() {
  stop_warm_up();
  // get() blocks until the worker returns its state; that state is then freed in the background.
  if (prepared_.valid()) retire(prepared_.get());
}

whisper_state* WhisperStt::take_state() {
  stop_warm_up();
  if (prepared_.valid()) {
    // The hold is measured from prepare() to now, and only the newest kHoldsKept (5) are kept. A
    // hold is recorded even when the worker failed to make a state.
    if (holds_ms_.size() == kHoldsKept) holds_ms_.erase(holds_ms_.begin());
    holds_ms_.push_back(ms_since(prepared_at_));
    if (whisper_state* s = prepared_.get()) return s;
  }
  // Builds a state synchronously when nothing was prepared or the worker's init returned null.
  return whisper_init_state(ctx_.get());
}

// If every segment is present and the joined text is valid UTF-8, it is returned whole. Otherwise,
// only segments that are valid on their own are kept. For example, segments A, null, C give A
// followed by C. An empty span returns an empty string. The result is an error only when no
// segment survives.
std::expected<std::string, CoreError> join_segment_texts(std::span<const std::optional<std::string>> texts) {
  std::string all;
  bool every = true;
  for (const auto& t : texts) {
    if (t)
      all += *t;
    else
      every = false;
  }
  if (every && unicode::is_valid_utf8(all)) return all;
  std::string kept;
  bool any = false;
  for (const auto& t : texts) {
    if (t && unicode::is_valid_utf8(*t)) {
      kept += *t;
      any = true;
    }
  }
  if (!any)
    return std::unexpected(CoreError::stt(
        fmt::format("all {} segment(s) failed UTF-8 decode; no usable transcript", texts.size())));
  return kept;
}

// Zero or negative requests become 1; anything above 512 becomes 512.
std::int32_t usable_threads(std::int32_t requested) { return std::clamp<std::int32_t>(requested, 1, 512); }

std::expected<Measured, CoreError> WhisperStt::transcribe_measured(std::span<const float> pcm,
                                                                   std::int32_t threads,
                                                                   std::string_view language,
                                                                   std::optional<std::string_view> prompt) {
  // Retires the taken state on every return path, including errors; retire() ignores a null state.
  struct Retire {
    WhisperStt& owner;
    whisper_state* state;
    ~Retire() { owner.retire(state); }
  };
  const Retire used{*this, take_state()};
  whisper_state* const state = used.state;
  if (!state) return std::unexpected(CoreError::stt("create_state: could not allocate a decoding state"));
  const std::string lang(language);
  std::string initial;
  // A prompt that is only whitespace counts as no prompt. Copying into strings gives whisper
  // NUL-terminated text, which a string_view does not guarantee.
  const bool prompted = prompt && !unicode::trim(*prompt).empty();
  if (prompted) initial.assign(*prompt);
  whisper_full_params p = decode_params(threads, lang.c_str(), prompted ? initial.c_str() : nullptr);
  // adjust_ runs after the defaults are set, so it can override any field.
  if (adjust_) adjust_(p);
  const int rc = whisper_full_with_state(ctx_.get(), state, p, pcm.data(), static_cast<int>(pcm.size()));
  if (rc != 0)
    return std::unexpected(CoreError::stt(fmt::format("full: whisper_full_with_state returned {}", rc)));
  const int count = whisper_full_n_segments_from_state(state);
  // With no segments, the result is empty text with zero probabilities.
  if (count <= 0) return Measured{};
  float lo = FLT_MAX, hi = -FLT_MAX;
  std::vector<std::optional<std::string>> texts;
  for (int i = 0; i < count; ++i) {
    const float p_ns = whisper_full_get_segment_no_speech_prob_from_state(state, i);
    lo = std::min(lo, p_ns);
    hi = std::max(hi, p_ns);
    const char* t = whisper_full_get_segment_text_from_state(state, i);
    texts.push_back(t ? std::optional<std::string>(t) : std::nullopt);
  }
  auto text = join_segment_texts(texts);
  if (!text) return std::unexpected(text.error());
  // If every no-speech probability is NaN, the comparisons leave lo at FLT_MAX and hi at -FLT_MAX;
  // both are then reported as 0.
  if (lo > hi) lo = hi = 0.0f;
  return Measured{std::move(*text), lo, hi};
}

std::expected<std::string, CoreError> WhisperStt::transcribe(std::span<const float> pcm, std::int32_t threads,
                                                             std::string_view language,
                                                             std::optional<std::string_view> prompt) {
  auto m = transcribe_measured(pcm, threads, language, prompt);
  if (!m) return std::unexpected(m.error());
  return std::move(m->text);
}

bool WhisperStt::is_multilingual() const { return whisper_is_multilingual(ctx_.get()) != 0; }

}  // namespace orvane_core::stt
