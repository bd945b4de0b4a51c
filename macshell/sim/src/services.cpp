/*
 * Holds small simulators for microphone permission, login-item registration, the launch event
 * property and user defaults. Each is a value or map behind its own mutex that tests set and code
 * under test reads. In the permission and login-item simulators an empty status means the service
 * is unavailable, so requests return false. seed_from_environment fills user defaults from POSIX
 * locale variables.
 */
#include "orvane/macshell/sim/services.hpp"

#include "orvane/macshell/locale.hpp"

namespace orvane_macshell::sim {

std::optional<int> SimMediaAuth::microphone_status() {
  std::lock_guard lock(mutex_);
  return status_;
}

bool SimMediaAuth::request_microphone() {
  std::lock_guard lock(mutex_);
  // With no status the request fails and is not counted.
  if (!status_) return false;
  ++requests_;
  // Only a status of 0 moves to the preset answer; any other status stays, and with no answer set,
  // 0 stays 0.
  if (*status_ == 0 && answer_) status_ = answer_;
  return true;
}

void SimMediaAuth::set_status(std::optional<int> status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void SimMediaAuth::set_answer_on_request(std::optional<int> status) {
  std::lock_guard lock(mutex_);
  answer_ = status;
}

std::size_t SimMediaAuth::request_count() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<int> SimLoginItems::main_app_status() {
  std::lock_guard lock(mutex_);
  return status_;
}

bool SimLoginItems::register_main_app() {
  std::lock_guard lock(mutex_);
  if (!status_) return false;
  // Counted before the failure switch, so a failed request still shows in register_count.
  ++registers_;
  if (fail_) return false;
  status_ = register_result_;
  return true;
}

bool SimLoginItems::unregister_main_app() {
  std::lock_guard lock(mutex_);
  if (!status_) return false;
  ++unregisters_;
  if (fail_) return false;
  // Success always leaves status 0, whatever set_register_result holds.
  status_ = 0;
  return true;
}

void SimLoginItems::set_status(std::optional<int> status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void SimLoginItems::set_register_result(int status) {
  std::lock_guard lock(mutex_);
  register_result_ = status;
}

void SimLoginItems::fail_requests(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}

std::size_t SimLoginItems::register_count() {
  std::lock_guard lock(mutex_);
  return registers_;
}

std::size_t SimLoginItems::unregister_count() {
  std::lock_guard lock(mutex_);
  return unregisters_;
}

std::optional<std::uint32_t> SimLaunchEvent::launch_property() {
  std::lock_guard lock(mutex_);
  return value_;
}

void SimLaunchEvent::set_launch_property(std::optional<std::uint32_t> value) {
  std::lock_guard lock(mutex_);
  value_ = value;
}

std::optional<std::string> SimUserDefaults::string_value(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = strings_.find(key); it != strings_.end()) return it->second;
  return std::nullopt;
}

std::optional<std::vector<std::string>> SimUserDefaults::string_array(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = arrays_.find(key); it != arrays_.end()) return it->second;
  return std::nullopt;
}

void SimUserDefaults::set_string(std::string key, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  // An empty value deletes the key, so a later read returns nullopt.
  if (value)
    strings_[std::move(key)] = std::move(*value);
  else
    strings_.erase(key);
}

void SimUserDefaults::set_array(std::string key, std::optional<std::vector<std::string>> value) {
  std::lock_guard lock(mutex_);
  if (value)
    arrays_[std::move(key)] = std::move(*value);
  else
    arrays_.erase(key);
}

void SimUserDefaults::seed_from_environment(
    const std::function<std::optional<std::string>(std::string_view)>& getenv) {
  // LANG and LANGUAGE are read through the passed function, so a test can supply its own
  // environment.
  const auto seen = locale::from_posix_environment(getenv("LANG"), getenv("LANGUAGE"));
  const auto& languages = seen.languages;
  const auto& region = seen.region;
  // Empty results leave existing values in place rather than erasing them.
  if (!languages.empty()) set_array("AppleLanguages", languages);
  if (!region.empty()) set_string("AppleLocale", region);
}

}  // namespace orvane_macshell::sim
