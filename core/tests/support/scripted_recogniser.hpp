#pragma once
// A recogniser that answers from a script (" hello there" when it runs dry) and records
// every call. Any thread: the engine calls it on the runtime thread while a test scripts it.

#include <orvane/core/core_error.hpp>
#include <orvane/core/stt.hpp>

#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane_test {

class ScriptedRecogniser final : public orvane_core::stt::Recogniser {
 public:
  struct Call {
    std::size_t samples;
    std::string language;
    std::optional<std::string> prompt;
  };
  using Answer = std::expected<orvane_core::stt::Measured, orvane_core::CoreError>;

  explicit ScriptedRecogniser(bool multilingual) : multilingual_(multilingual) {}

  Answer transcribe_measured(std::span<const float> pcm, std::int32_t, std::string_view language,
                             std::optional<std::string_view> prompt) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(
        {pcm.size(), std::string(language), prompt ? std::optional<std::string>(*prompt) : std::nullopt});
    if (answers_.empty()) return orvane_core::stt::Measured{" hello there", 0.01f, 0.02f};
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    return a;
  }
  bool is_multilingual() const override { return multilingual_; }
  void prepare(std::int32_t threads) override {
    std::lock_guard lock(mutex_);
    if (!pending_) ++prepared_;
    prepare_threads_ = threads;
    pending_ = true;
  }
  void discard_prepared() override {
    std::lock_guard lock(mutex_);
    pending_ = false;
  }

  // Queues the answer of a later call.
  void script(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  // The calls so far, in order.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Decoding states started so far.
  int prepared() const {
    std::lock_guard lock(mutex_);
    return prepared_;
  }
  // The thread count the last prepare was given.
  std::int32_t prepare_threads() const {
    std::lock_guard lock(mutex_);
    return prepare_threads_;
  }
  // Whether a started state is neither used nor freed yet.
  bool pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
  }
  // The language of each call so far, in order.
  std::vector<std::string> languages() const {
    std::vector<std::string> out;
    for (const Call& c : calls()) out.push_back(c.language);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;  // guarded by mutex_
  std::vector<Call> calls_;     // guarded by mutex_
  bool multilingual_;
  int prepared_ = 0;                  // guarded by mutex_
  bool pending_ = false;              // guarded by mutex_
  std::int32_t prepare_threads_ = 0;  // guarded by mutex_; what the last prepare was given
};

// A recogniser loader for the engine's backends: each load makes a new scripted
// recogniser and, when `loaded` is given, points it there for the test to script.
inline auto scripted_loader(bool multilingual, ScriptedRecogniser** loaded = nullptr) {
  return [multilingual, loaded](const std::filesystem::path&)
             -> std::expected<std::unique_ptr<orvane_core::stt::Recogniser>, orvane_core::CoreError> {
    auto r = std::make_unique<ScriptedRecogniser>(multilingual);
    if (loaded) *loaded = r.get();
    return r;
  };
}

}  // namespace orvane_test
