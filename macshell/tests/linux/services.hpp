#pragma once
// The real desktop services of desktop_services.hpp, with a scratch folder and a program run
// to its end under a deadline for the tests of this directory.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "linux/desktop_services.hpp"

namespace orvane_test {

// How a program run to its end finished: its exit status (128 + the signal when one ended
// it) and everything it wrote to standard output and error.
struct Finished {
  int status = -1;
  std::string output;
};

// Runs `argv` (absolute program first) with exactly `env` as its environment and nothing on
// its stdin; throws when it cannot start or has not ended within `limit` (it is then killed).
inline Finished run_to_end(std::vector<std::string> argv, std::vector<std::string> env,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  if (::access(argv[0].c_str(), X_OK) != 0) throw std::runtime_error(argv[0] + " is not installed");
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args, vars;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& v : env) vars.push_back(v.data());
  vars.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::execve(args[0], args.data(), vars.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Finished done;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::close(out[0]);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      throw std::runtime_error(argv[0] + " did not end in time; it wrote: " + done.output);
    }
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) done.output.append(buf, static_cast<std::size_t>(n));
    ended = n <= 0;
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      throw std::runtime_error(argv[0] + " closed its output but did not end in time");
    }
    ::usleep(10'000);
  }
  done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return done;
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
