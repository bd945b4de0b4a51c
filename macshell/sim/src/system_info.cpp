/*
 * Reports process and system facts. Each answer comes from a test override when one is set and
 * otherwise from the real process readings. Memory size and core count have no override and always
 * read the real values, while data_dir has no real fallback.
 */
#include "orvane/macshell/sim/system_info.hpp"

#include "platform/process_readings.hpp"

namespace orvane_macshell::sim {

std::optional<std::filesystem::path> SimSystemInfo::executable_path() {
  std::lock_guard lock(mutex_);
  if (exe_) return *exe_;
  return process_readings::executable_path();
}

std::vector<std::string> SimSystemInfo::arguments() {
  std::lock_guard lock(mutex_);
  if (args_) return *args_;
  return process_readings::arguments();
}

std::optional<std::string> SimSystemInfo::env(std::string_view name) {
  std::lock_guard lock(mutex_);
  // An override holding nullopt hides a variable that is set in the real environment; names never
  // overridden fall through to the real environment.
  if (auto it = env_.find(name); it != env_.end()) return it->second;
  return process_readings::env(std::string(name));
}

std::filesystem::path SimSystemInfo::temp_dir() {
  std::lock_guard lock(mutex_);
  if (temp_) return *temp_;
  return process_readings::temp_dir();
}

std::optional<std::uint64_t> SimSystemInfo::memory_bytes() { return process_readings::memory_bytes(); }

unsigned SimSystemInfo::logical_cores() { return process_readings::logical_cores(); }

std::optional<std::chrono::system_clock::time_point> SimSystemInfo::process_start_time() {
  std::lock_guard lock(mutex_);
  if (start_) return *start_;
  return process_readings::start_time();
}

void SimSystemInfo::set_executable_path(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  exe_ = std::move(path);
}

void SimSystemInfo::set_arguments(std::vector<std::string> args) {
  std::lock_guard lock(mutex_);
  args_ = std::move(args);
}

void SimSystemInfo::set_env(std::string name, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  // Passing nullopt records an override rather than removing one, so the name then reads as unset.
  env_[std::move(name)] = std::move(value);
}

void SimSystemInfo::set_temp_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  temp_ = std::move(dir);
}

void SimSystemInfo::set_process_start_time(std::optional<std::chrono::system_clock::time_point> t) {
  std::lock_guard lock(mutex_);
  start_ = t;
}

std::optional<std::filesystem::path> SimSystemInfo::data_dir() {
  std::lock_guard lock(mutex_);
  // There is no fallback here: the answer is nullopt until a test sets a directory.
  return data_dir_;
}

void SimSystemInfo::set_data_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(dir);
}

}  // namespace orvane_macshell::sim
