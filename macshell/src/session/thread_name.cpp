#include "orvane/macshell/thread_name.hpp"

#include <pthread.h>

namespace orvane_macshell::threads {

namespace {
thread_local std::string logical_name;
constexpr std::size_t kOsNameMax = 15;
}  // namespace

void set_current_name(std::string_view name) {
  logical_name.assign(name);
  std::string os(name.substr(0, kOsNameMax));
  // Never cut a UTF-8 sequence in half.
  while (!os.empty() && os.size() < name.size() &&
         (static_cast<unsigned char>(name[os.size()]) & 0xC0) == 0x80)
    os.pop_back();
  ::pthread_setname_np(::pthread_self(), os.c_str());
}

const std::string& current_name() { return logical_name; }

}  // namespace orvane_macshell::threads
