#pragma once
// Small simulated services with configurable state: microphone authorisation, login items,
// the launch Apple event and the user defaults.

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvane/macshell/platform/launch_event.hpp"
#include "orvane/macshell/platform/login_items.hpp"
#include "orvane/macshell/platform/media_auth.hpp"
#include "orvane/macshell/platform/user_defaults.hpp"

namespace orvane_macshell::sim {

class SimMediaAuth final : public platform::MediaAuth {
 public:
  std::optional<int> microphone_status() override;
  bool request_microphone() override;

  // Test controls. Absent status = the capture class is missing.
  void set_status(std::optional<int> status);
  // The status a request moves "not determined" to (absent: it stays).
  void set_answer_on_request(std::optional<int> status);
  std::size_t request_count();

 private:
  std::mutex mutex_;
  std::optional<int> status_ = 3;
  std::optional<int> answer_;
  std::size_t requests_ = 0;
};

class SimLoginItems final : public platform::LoginItems {
 public:
  std::optional<int> main_app_status() override;
  bool register_main_app() override;
  bool unregister_main_app() override;

  // Test controls. Absent status = the service is missing.
  void set_status(std::optional<int> status);
  // The status a successful register leaves (1 enabled, or 2 requires approval).
  void set_register_result(int status);
  void fail_requests(bool fail);
  std::size_t register_count();
  std::size_t unregister_count();

 private:
  std::mutex mutex_;
  std::optional<int> status_ = 0;
  int register_result_ = 1;
  bool fail_ = false;
  std::size_t registers_ = 0, unregisters_ = 0;
};

class SimLaunchEvent final : public platform::LaunchEvent {
 public:
  std::optional<std::uint32_t> launch_property() override;
  void set_launch_property(std::optional<std::uint32_t> value);

 private:
  std::mutex mutex_;
  std::optional<std::uint32_t> value_;
};

class SimUserDefaults final : public platform::UserDefaults {
 public:
  std::optional<std::string> string_value(std::string_view key) override;
  std::optional<std::vector<std::string>> string_array(std::string_view key) override;

  // Test controls.
  void set_string(std::string key, std::optional<std::string> value);
  void set_array(std::string key, std::optional<std::vector<std::string>> value);
  // For manual runs: AppleLanguages from LANGUAGE (or LANG), AppleLocale from LANG
  // ("ar:en" gives ar, en; "en_US.UTF-8" gives en_US). `getenv` answers absent when unset.
  void seed_from_environment(const std::function<std::optional<std::string>(std::string_view)>& getenv);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> strings_;
  std::map<std::string, std::vector<std::string>, std::less<>> arrays_;
};

}  // namespace orvane_macshell::sim
