/*
 * Answers the process_readings questions on Linux from this process's /proc files, /proc/stat, the
 * environment, the standard temporary folder and sysconf. Every call reads afresh. A failed read
 * gives an empty result, "/tmp" or 0 rather than an exception.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/process_readings.hpp"

namespace orvane_macshell::process_readings {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  // The /proc/self/exe link names the running binary.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

std::vector<std::string> arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

std::optional<std::string> env(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

std::filesystem::path temp_dir() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

std::optional<std::uint64_t> memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return std::nullopt;
  // Both factors are positive here, and pages times page size gives bytes in 64 bits.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

unsigned logical_cores() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

// Start time = boot time (btime of /proc/stat) + the starttime field of /proc/self/stat in
// clock ticks. The command name (field 2) may hold blanks and parentheses, so fields are
// counted from the last ')'.
std::optional<std::chrono::system_clock::time_point> start_time() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Example: for "1234 (a) b) S ..." parsing starts after the final ')', so the blank and ')'
  // inside the name do not shift the count.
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
      // The number starts after the six characters of "btime ".
      btime = std::atoll(line.c_str() + 6);
      break;
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (btime < 0 || hz <= 0) return std::nullopt;
  // Ticks divided by ticks per second give seconds since boot; for example, 250 ticks at 100 per
  // second is 2.5 s.
  const auto since_boot = std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(ticks) / static_cast<double>(hz)));
  // The epoch plus boot time in seconds plus that offset gives the wall-clock start.
  return std::chrono::system_clock::time_point{} + std::chrono::seconds(btime) + since_boot;
}

}  // namespace orvane_macshell::process_readings
