// Races of our own that tsan.supp must leave reported: one inside functions whose names carry
// the speech library's prefixes, one in code GLib calls back on a thread it started. Run with
// a case name it commits that race once; run without arguments it runs every case as a child
// under the suppression file and fails unless ThreadSanitizer reported each of them.

#include <glib.h>
#include <poll.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Written without a lock from two threads on purpose; volatile keeps both writes.
volatile int shared_value = 0;

// Named like our own conversion for the speech library, which a prefix entry once matched.
[[gnu::noinline]] void to_whisper_pcm_probe(int v) { shared_value = v; }
[[gnu::noinline]] void ggml_probe_store(int v) { shared_value = v; }

void race_in_named_functions() {
  std::thread other([] { to_whisper_pcm_probe(1); });
  ggml_probe_store(2);
  other.join();
}

gpointer glib_thread_body(gpointer) {
  shared_value = 3;
  return nullptr;
}

void race_with_a_glib_callback() {
  GThread* thread = g_thread_new("probe", glib_thread_body, nullptr);
  shared_value = 4;
  g_thread_join(thread);
}

struct Case {
  const char* name;
  void (*race)();
  // A frame of ours the report must show.
  const char* frame;
};

constexpr Case kCases[] = {
    {"named", race_in_named_functions, "to_whisper_pcm_probe"},
    {"glib", race_with_a_glib_callback, "glib_thread_body"},
};

constexpr auto kLimit = std::chrono::seconds(60);

// Runs this program on `c` under the suppression file; false with the reason when the race
// was not reported.
bool reported(const char* self, const Case& c, std::string& why) {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) {
    why = "pipe failed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const std::string options = std::string("TSAN_OPTIONS=suppressions=") + ORVANE_TSAN_SUPPRESSIONS +
                              ":halt_on_error=0:exitcode=66:print_suppressions=1";
  std::vector<std::string> env{options};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  std::vector<char*> envp, argv{const_cast<char*>(self), const_cast<char*>(c.name), nullptr};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(err[0]);
    why = std::string("cannot start the case: ") + std::strerror(spawned);
    return false;
  }
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{err[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(err[0]);
      why = "the case did not end in time";
      return false;
    }
    char buf[4096];
    const ssize_t n = ::read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const bool raced = said.find("WARNING: ThreadSanitizer: data race") != std::string::npos &&
                     said.find(c.frame) != std::string::npos;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 66 && raced) return true;
  why = "no report of the race; the case wrote:\n" + said;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const Case& c : kCases)
      if (std::string_view(argv[1]) == c.name) {
        c.race();
        return 0;
      }
    std::fprintf(stderr, "tsan_probe: no case %s\n", argv[1]);
    return 2;
  }
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    std::fprintf(stderr, "tsan_probe: cannot find my own executable\n");
    return 2;
  }
  int failed = 0;
  for (const Case& c : kCases) {
    std::string why;
    if (reported(self, c, why)) {
      std::printf("reported: %s\n", c.name);
    } else {
      std::printf("HIDDEN: %s: %s\n", c.name, why.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
