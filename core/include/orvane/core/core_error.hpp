#pragma once
// The one error of the dictation core: a log sentence and an optional pill notice.

#include <optional>
#include <string>
#include <string_view>

#include <orvane/core/language.hpp>

namespace orvane_core {

class CoreError {
 public:
  enum class Kind {
    NotImplemented,
    Audio,
    Stt,
    Settings,
    TooShort,
    WrongLanguage,
    History,
    NothingHeard,
    SilentDevice,
    TooQuiet,
    NeedsMultilingualModel,
  };

  static CoreError not_implemented(std::string_view what);
  static CoreError audio(std::string message);
  static CoreError stt(std::string message);
  static CoreError settings(std::string message);
  static CoreError too_short();
  static CoreError wrong_language();
  static CoreError history(std::string message);
  static CoreError nothing_heard(bool only_filler);
  static CoreError silent_device(bool device_silent);
  static CoreError too_quiet();
  static CoreError needs_multilingual_model(Language language);

  Kind kind() const { return kind_; }
  // The carried message (NotImplemented, Audio, Stt, Settings, History).
  const std::string& message() const { return message_; }
  // `only_filler` of NothingHeard, `device_silent` of SilentDevice.
  bool flag() const { return flag_; }
  // The language of NeedsMultilingualModel.
  Language language() const { return language_; }

  // The English log sentence.
  std::string display() const;
  // The pill notice in the interface language, or none.
  std::optional<std::string> notice() const;

  bool operator==(const CoreError&) const = default;

 private:
  CoreError(Kind k, std::string m = {}, bool f = false, Language l = Language::English)
      : kind_(k), message_(std::move(m)), flag_(f), language_(l) {}
  Kind kind_;
  std::string message_;
  bool flag_;
  Language language_;
};

}  // namespace orvane_core
