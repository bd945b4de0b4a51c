#pragma once
// Real desktop services for the tests, started and stopped by the tests themselves: a child
// process with its first line of output read under a deadline, a program run to its end
// under a deadline, Xvfb, a private D-Bus session and an unlocked keyring on it. Each fails the test with its reason, never hangs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvane/macshell/sim/platform.hpp"

namespace orvane_test {

class Service {
 public:
  // Starts `argv` (absolute program first) with `input` on its stdin; throws when it cannot.
  explicit Service(std::vector<std::string> argv, std::string input = {}) {
    if (::access(argv[0].c_str(), X_OK) != 0) throw std::runtime_error(argv[0] + " is not installed");
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // A group of its own: whatever it starts and signals as a group never reaches the test.
      ::setpgid(0, 0);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    out_ = out[0];
    name_ = argv[0];
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service() {
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  // The next line the service prints; throws when none comes within `limit`.
  std::string read_line(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error(name_ + " printed nothing in time");
      char c;
      if (::read(out_, &c, 1) != 1) {
        if (!line.empty()) return line;  // the last line, without its line feed
        throw std::runtime_error(name_ + " ended before it was ready");
      }
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string name_;
};

// An Xvfb display of our own, set as DISPLAY for the process.
class Display {
 public:
  Display()
      : xvfb_({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24",
               "+extension", "Composite"}) {
    const std::string number = xvfb_.read_line();
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }

 private:
  Service xvfb_;
};

// A private session bus, set as DBUS_SESSION_BUS_ADDRESS for the process.
class SessionBus {
 public:
  SessionBus() : bus_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
    address = bus_.read_line();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  std::string address;

 private:
  Service bus_;
};

// A private session bus that starts the keyring and its password prompter on demand, as a
// desktop session's does: nothing of them runs until a client asks. Set as
// DBUS_SESSION_BUS_ADDRESS; the prompter shows its windows on the current DISPLAY.
class ActivatingBus {
 public:
  explicit ActivatingBus(const std::filesystem::path& dir) : bus_(start(dir)) {
    address = bus_.read_line();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  std::string address;

 private:
  static Service start(const std::filesystem::path& dir) {
    const auto services = dir / "services";
    std::filesystem::create_directories(services);
    write(services / "org.freedesktop.secrets.service",
          "[D-BUS Service]\nName=org.freedesktop.secrets\n"
          "Exec=/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets\n");
    write(services / "org.gnome.keyring.SystemPrompter.service",
          "[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=/usr/libexec/gcr-prompter\n");
    const auto config = dir / "bus.conf";
    write(config,
          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          "<busconfig><type>session</type><listen>unix:tmpdir=" +
              dir.string() + "</listen><servicedir>" + services.string() +
              "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    for (const char* program : {"/usr/bin/gnome-keyring-daemon", "/usr/libexec/gcr-prompter"})
      if (::access(program, X_OK) != 0) throw std::runtime_error(std::string(program) + " is not installed");
    return Service(
        {"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  Service bus_;
};

// gnome-keyring's secrets component on the session bus, unlocked with `password` (empty
// by default), its keyrings under `home`.
class Keyring {
 public:
  explicit Keyring(const std::filesystem::path& home, const std::string& password = {})
      : daemon_(launch(home, password)) {
    // Its environment line says it is up and unlocked; with a runtime folder of its own it
    // has none to print and closes its output instead.
    try {
      (void)daemon_.read_line();
    } catch (const std::runtime_error&) {}
    // The bus name comes a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!has_owner("org.freedesktop.secrets")) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the keyring never took its bus name");
      ::usleep(50'000);
    }
  }
  // Whether `name` has an owner on the session bus, asked by a separate dbus-send.
  static bool has_owner(const std::string& name) {
    Service ask({"/usr/bin/dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    try {
      return ask.read_line(std::chrono::seconds(5)).find("true") != std::string::npos;
    } catch (const std::runtime_error&) {
      return false;
    }
  }

 private:
  static Service launch(const std::filesystem::path& home, const std::string& password) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    return Service({"/usr/bin/gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"},
                   password + "\n");
  }
  Service daemon_;
};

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

// Runs a program to its end with this process's environment; its exit status, or -1 when it
// could not start, did not end in time or was ended by a signal.
inline int run(std::vector<std::string> argv, std::chrono::seconds limit = std::chrono::seconds(15)) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  try {
    const Finished done = run_to_end(std::move(argv), std::move(env), limit);
    return done.status < 128 ? done.status : -1;
  } catch (const std::runtime_error&) {
    return -1;
  }
}

// The keyring's questions as they reach the bus (each is one Prompt call), counted up to a
// marker this object sends, so every call made before counting is seen.
class Questions {
 public:
  Questions()
      : monitor_({"/usr/bin/dbus-monitor", "--session",
                  "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'",
                  "type='signal',interface='org.orvane.Test'"}) {
    // The monitor listens from the first marker it sees; one sent before that is lost.
    for (int tries = 0;; ++tries) {
      mark();
      try {
        while (monitor_.read_line(std::chrono::milliseconds(500)).find("member=Mark") == std::string::npos) {}
        return;
      } catch (const std::runtime_error&) {
        if (tries == 20) throw;
      }
    }
  }
  // The questions asked since the last count.
  int count() {
    const std::string seen = mark();
    int asked = 0;
    for (;;) {
      const std::string line = monitor_.read_line();
      if (line.ends_with(seen)) return asked;
      if (line.find("member=Prompt") != std::string::npos) ++asked;
    }
  }

 private:
  // Sends a marker of its own name; the text its line ends with.
  std::string mark() {
    const std::string name = "Mark" + std::to_string(++marks_);
    if (run({"/usr/bin/dbus-send", "--session", "--type=signal", "/", "org.orvane.Test." + name}) != 0)
      throw std::runtime_error("dbus-send failed");
    return "member=" + name;
  }
  int marks_ = 0;
  orvane_test::Service monitor_;
};

// The services of `sim` as a platform's, on the real clock, for a test to replace some of.
inline orvane_macshell::platform::Platform::Services services_of(const orvane_macshell::sim::SimPlatform& s) {
  std::shared_ptr<orvane_macshell::platform::Clock> clock = s.clock;
  if (!clock) clock = std::make_shared<orvane_macshell::sim::RealClock>();
  return {s.main_thread,    s.keyboard,   s.keyboard,      s.accessibility,    s.secure_input, s.workspace,
          s.synthetic_keys, s.pasteboard, s.pill_ui,       s.alerts,           s.media_auth,   s.login_items,
          s.launch_event,   s.keychain,   s.user_defaults, s.process_launcher, s.system_info,  clock};
}

}  // namespace orvane_test
