#include <orvane/app/crashnote.hpp>
#include <orvane/app/version.hpp>

#include <orvane/macshell/desktop.hpp>
#include <orvane/macshell/thread_name.hpp>

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

namespace orvane_app_lib::crashnote {

namespace {

constexpr std::size_t kPathMax = 4096;
constexpr std::size_t kRecordMax = 16384;
constexpr off_t kSizeLimit = 65536;
constexpr int kFrames = 64;
constexpr std::array<int, 5> kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Computed once per install and never freed: the signal path only reads it.
struct Target {
  char logs_dir[kPathMax] = {};
  char file[kPathMax] = {};
  char process_name[17] = {};  // the OS name threads inherit until renamed
  std::uintptr_t exe_begin = 0, exe_end = 0;
};

std::atomic<const Target*> g_target{nullptr};
std::atomic<bool> g_hooks{false};
std::terminate_handler g_prev_terminate = nullptr;
struct sigaction g_prev_actions[NSIG];
std::atomic_flag g_buffer_busy = ATOMIC_FLAG_INIT;
char g_buffer[kRecordMax];
// Set once this thread wrote its record, so abort() after a terminate note does not write twice.
thread_local bool t_noted = false;

// Appends to a fixed buffer without allocating (safe in a signal handler).
struct Out {
  char* p;
  std::size_t cap;
  std::size_t len = 0;
  void put(std::string_view s) {
    for (char c : s)
      if (len < cap) p[len++] = c;
  }
  void dec(std::uint64_t v) {
    char tmp[24];
    int n = 0;
    do tmp[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (n) put(std::string_view(&tmp[--n], 1));
  }
  void hex(std::uintptr_t v) {
    char tmp[20];
    int n = 0;
    do tmp[n++] = "0123456789abcdef"[v & 0xF];
    while ((v >>= 4) != 0);
    put("0x");
    while (n) put(std::string_view(&tmp[--n], 1));
  }
};

std::uint64_t unix_secs() {
  timespec ts{};
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec);
}

bool is_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// The thread's logical name, "main", or "unnamed"; no allocation.
void put_thread_name(Out& out, const Target& t) {
  if (is_main_thread()) {
    out.put("main");
    return;
  }
  char os[17] = {};
  ::prctl(PR_GET_NAME, os, 0, 0, 0);
  if (std::strcmp(os, t.process_name) == 0) {
    out.put("unnamed");  // never renamed since it was spawned
    return;
  }
  // Renamed, so its logical name has been touched (no lazy TLS set-up here).
  const std::string& logical = orvane_macshell::threads::current_name();
  out.put(logical.empty() ? std::string_view(os) : std::string_view(logical));
}

void put_header(Out& out, const Target& t, std::string_view description) {
  out.put("---- Orvane ");
  out.put(kVersion);
  out.put(" on ");
  out.put(orvane_macshell::desktop::kSystem);
  out.put(", ");
  out.dec(unix_secs());
  out.put(" seconds after 1970-01-01 UTC\npanic on thread '");
  put_thread_name(out, t);
  out.put("': ");
  out.put(description);
  out.put("\n");
}

// Frames as addresses, with the offset inside the executable where it applies.
void put_frames(Out& out, const Target& t, void* const* frames, int n) {
  for (int i = 0; i < n; ++i) {
    const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
    out.put("  ");
    out.dec(static_cast<std::uint64_t>(i));
    out.put(": ");
    out.hex(a);
    if (a >= t.exe_begin && a < t.exe_end) {
      out.put(" (exe+");
      out.hex(a - t.exe_begin);
      out.put(")");
    }
    if (i + 1 < n) out.put("\n");
  }
}

void make_dirs(const char* dir) {
  char buf[kPathMax];
  const std::size_t n = ::strnlen(dir, kPathMax - 1);
  std::memcpy(buf, dir, n);
  buf[n] = '\0';
  for (std::size_t i = 1; i < n; ++i)
    if (buf[i] == '/') {
      buf[i] = '\0';
      ::mkdir(buf, 0700);
      buf[i] = '/';
    }
  ::mkdir(buf, 0700);
}

// Appends (or, past the size limit, replaces the file with) one record.
void write_record(const Target& t, const char* text, std::size_t len) {
  struct stat st {};
  const bool replace = ::stat(t.file, &st) == 0 && st.st_size > kSizeLimit;
  make_dirs(t.logs_dir);
  const int fd = ::open(t.file, O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_APPEND), 0600);
  if (fd < 0) return;
  while (len > 0) {
    const ssize_t w = ::write(fd, text, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    text += w;
    len -= static_cast<std::size_t>(w);
  }
  ::close(fd);
}

// The record written in normal context: symbol names where the system has them.
void note_now(const Target& t, std::string_view description) {
  void* frames[kFrames];
  const int n = ::backtrace(frames, kFrames);
  std::string record(kRecordMax, '\0');
  Out out{record.data(), record.size()};
  put_header(out, t, description);
  char** symbols = ::backtrace_symbols(frames, n);
  if (symbols) {
    for (int i = 0; i < n; ++i) {
      out.put("  ");
      out.dec(static_cast<std::uint64_t>(i));
      out.put(": ");
      out.put(symbols[i]);
      if (i + 1 < n) out.put("\n");
    }
    std::free(symbols);
  } else {
    put_frames(out, t, frames, n);
  }
  out.put("\n\n");
  write_record(t, record.data(), out.len);
}

std::string describe_current_exception() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string("uncaught exception of type ") + typeid(e).name() + ": " + e.what();
  } catch (...) {
    return "uncaught exception of an unknown type";
  }
}

[[noreturn]] void on_terminate() {
  if (const Target* t = g_target.load(); t && !t_noted) {
    t_noted = true;
    note_now(*t, describe_current_exception());
  }
  if (g_prev_terminate) g_prev_terminate();
  std::abort();
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Async-signal-safe: fixed buffers, raw system calls, no locks of ours but a
// spin on the one record buffer (two threads failing at once take turns).
void on_signal(int sig, siginfo_t*, void*) {
  const int saved_errno = errno;
  const Target* t = g_target.load();
  if (t && !t_noted) {
    t_noted = true;
    while (g_buffer_busy.test_and_set(std::memory_order_acquire)) ::sched_yield();
    void* frames[kFrames];
    const int n = ::backtrace(frames, kFrames);
    Out out{g_buffer, sizeof g_buffer};
    char description[48];
    Out d{description, sizeof description};
    d.put("fatal signal ");
    d.dec(static_cast<std::uint64_t>(sig));
    d.put(" (");
    d.put(signal_name(sig));
    d.put(")");
    put_header(out, *t, std::string_view(description, d.len));
    put_frames(out, *t, frames, n);
    out.put("\n\n");
    write_record(*t, g_buffer, out.len);
    g_buffer_busy.clear(std::memory_order_release);
  }
  // Hand over: the previous disposition takes the signal once we return.
  ::sigaction(sig, &g_prev_actions[sig], nullptr);
  ::raise(sig);
  errno = saved_errno;
}

int find_exe(dl_phdr_info* info, std::size_t, void* data) {
  auto* t = static_cast<Target*>(data);
  std::uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    lo = std::min<std::uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
    hi = std::max<std::uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
  }
  if (lo < hi) {
    t->exe_begin = lo;
    t->exe_end = hi;
  }
  return 1;  // the first object is the executable
}

void copy(char (&to)[kPathMax], const std::string& from) {
  const std::size_t n = std::min(from.size(), kPathMax - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

void install(const std::filesystem::path& data_dir) {
  auto* t = new Target();
  copy(t->logs_dir, (data_dir / "logs").string());
  copy(t->file, (data_dir / "logs" / "crash-note.txt").string());
  char name[17] = {};
  ::prctl(PR_GET_NAME, name, 0, 0, 0);
  std::memcpy(t->process_name, name, sizeof name);
  ::dl_iterate_phdr(find_exe, t);
  g_target.store(t);  // an earlier target stays allocated: a failing thread may hold it

  if (g_hooks.exchange(true)) return;
  void* warm[2];
  (void)::backtrace(warm, 2);  // loads the unwinder now, not inside a signal handler
  g_prev_terminate = std::set_terminate(on_terminate);
  for (int sig : kSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, &g_prev_actions[sig]);
  }
}

void note(std::string_view description) {
  if (const Target* t = g_target.load()) note_now(*t, description);
}

}  // namespace orvane_app_lib::crashnote
