#include "cleanup/llm/child.hpp"

#include <orvane/core/child_reap.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace orvane_core::llm::child {
namespace {

void close_from(int first, int last, int open_max) {
  if (first > last) return;
  if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  // Kernels before 5.9: one by one.
  for (int fd = first; fd <= last && fd < open_max; ++fd) ::close(fd);
}

// Between fork and exec: async-signal-safe calls only. `report` carries the
// errno of a failure back; it closes by itself on a successful exec.
[[noreturn]] void become(char* const* argv, char* const* envp, int report, pid_t parent, int open_max) {
  auto fail = [report](int error) {
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0) fail(errno);
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0)
    fail(errno);
  close_from(3, report - 1, open_max);
  close_from(report + 1, INT_MAX, open_max);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(argv[0], argv, envp);
  fail(errno);
  ::_exit(127);
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> environment(const char* const* ours, std::string_view key) {
  std::vector<std::string> out;
  for (; ours && *ours; ++ours) {
    const std::string_view entry(*ours);
    if (!entry.starts_with("LLAMA_")) out.emplace_back(entry);
  }
  out.push_back(fmt::format("{}={}", kKeyVariable, key));
  return out;
}

std::string random_key() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (const unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

std::expected<pid_t, int> start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  if (argv.empty()) return std::unexpected(EINVAL);
  const std::vector<char*> args = pointers(argv);
  const std::vector<char*> envp = pointers(env);
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);

  // Blocked across fork so no handler of ours runs in the child before exec.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0)
    become(args.data(), envp.data(), report[1], parent,
           open_max > 0 && open_max < INT_MAX ? static_cast<int>(open_max) : 65536);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return std::unexpected(fork_error);
  }

  int child_error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    (void)child_reap::wait(pid);
    return std::unexpected(child_error);
  }
  return pid;
}

std::optional<std::string> ended(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return std::nullopt;
  if (info.si_pid != pid) return std::nullopt;  // still running
  if (info.si_code == CLD_EXITED) return fmt::format("exit status {}", info.si_status);
  return fmt::format("killed by signal {}", info.si_status);
}

}  // namespace orvane_core::llm::child
