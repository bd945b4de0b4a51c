#pragma once
// A voice detector whose verdict follows a flag the test owns (speech at every call when
// none is given).

#include <orvane/core/engine.hpp>

#include <atomic>

namespace orvane_test {

class ScriptedVoiceDetector final : public orvane_core::VoiceDetector {
 public:
  explicit ScriptedVoiceDetector(const std::atomic<bool>* speech = nullptr) : speech_(speech) {}

  std::expected<orvane_core::vad::Verdict, std::string> verdict(std::span<const float>) override {
    const bool speech = !speech_ || speech_->load();
    orvane_core::vad::Verdict v;
    v.speech = speech;
    v.segments = speech ? 1 : 0;
    v.max_prob = speech ? 0.9f : 0.1f;
    v.speech_ms = speech ? 800.0f : 0.0f;
    return v;
  }

 private:
  const std::atomic<bool>* speech_;
};

}  // namespace orvane_test
