#pragma once
// The real desktop services of desktop_services.hpp, with a scratch folder for the tests of
// this directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "linux/desktop_services.hpp"
#include "linux/keychain.hpp"

namespace orvane_test {

// Starts `body` in a child on a platform with the real keyring (libsecret keeps its
// connection for the life of a process); `meanwhile` answers its questions. The child's
// verdict: 0 when `body` held; the child is killed when it has not ended within 30 s.
inline int in_keyring_process(
    const std::function<bool(orvane_macshell::platform::Platform&)>& body,
    const std::function<void()>& meanwhile = [] {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto sim = orvane_macshell::sim::make(false);
    auto s = orvane_test::services_of(*sim);
    s.keychain = std::make_shared<orvane_macshell::linux_desktop::SecretServiceKeychain>();
    ::_exit(body(*std::make_shared<orvane_macshell::platform::Platform>(s)) ? 0 : 1);
  }
  meanwhile();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the keyring call never came back";
      return -1;
    }
    ::usleep(10'000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A fresh folder under the temporary directory, removed with the object.
struct TempDir {
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "orvane-desktop-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

}  // namespace orvane_test
