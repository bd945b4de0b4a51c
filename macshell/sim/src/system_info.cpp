#include "orvane/macshell/sim/system_info.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane_macshell::sim {

namespace {

std::optional<std::filesystem::path> real_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

std::vector<std::string> real_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

}  // namespace

// Start time = boot time (btime of /proc/stat) + the starttime field of /proc/self/stat in
// clock ticks. The command name (field 2) may hold blanks and parentheses, so fields are
// counted from the last ')'.
std::optional<std::chrono::system_clock::time_point> linux_process_start_time() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  // After ')': field 3 (state) is the first; starttime is field 22.
  for (int n = 3; n <= 22; ++n) {
    if (!(fields >> field)) return std::nullopt;
    if (n == 22) {
      try {
        ticks = std::stoull(field);
      } catch (...) {
        return std::nullopt;
      }
    }
  }
  std::ifstream proc_stat("/proc/stat");
  long long btime = -1;
  while (std::getline(proc_stat, line)) {
    if (line.rfind("btime ", 0) == 0) {
      btime = std::atoll(line.c_str() + 6);
      break;
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (btime < 0 || hz <= 0) return std::nullopt;
  const auto since_boot = std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(ticks) / static_cast<double>(hz)));
  return std::chrono::system_clock::time_point{} + std::chrono::seconds(btime) + since_boot;
}

std::optional<std::filesystem::path> SimSystemInfo::executable_path() {
  std::lock_guard lock(mutex_);
  if (exe_) return *exe_;
  return real_exe();
}

std::vector<std::string> SimSystemInfo::arguments() {
  std::lock_guard lock(mutex_);
  if (args_) return *args_;
  return real_args();
}

std::optional<std::string> SimSystemInfo::env(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (auto it = env_.find(name); it != env_.end()) return it->second;
  const std::string key(name);
  if (const char* v = std::getenv(key.c_str())) return std::string(v);
  return std::nullopt;
}

std::filesystem::path SimSystemInfo::temp_dir() {
  std::lock_guard lock(mutex_);
  if (temp_) return *temp_;
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

std::optional<std::uint64_t> SimSystemInfo::memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

unsigned SimSystemInfo::logical_cores() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

std::optional<std::chrono::system_clock::time_point> SimSystemInfo::process_start_time() {
  std::lock_guard lock(mutex_);
  if (start_) return *start_;
  return linux_process_start_time();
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

}  // namespace orvane_macshell::sim
