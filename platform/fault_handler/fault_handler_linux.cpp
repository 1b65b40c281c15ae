#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/fault_handler/fault_handler.h"

namespace platform {
namespace {

// Everything below runs inside signal handlers: only write(2), raw system
// calls, backtrace (warmed up beforehand) and backtrace_symbols_fd.

constexpr int kMaxFrames = 128;
constexpr int kOtherThreadTimeoutMs = 200;
constexpr int kMaxOtherThreads = 256;

struct FatalSignal {
  int number;
  const char* name;
};
constexpr std::array<FatalSignal, 5> kFatalSignals{{
    {SIGSEGV, "SIGSEGV (segmentation fault)"},
    {SIGILL, "SIGILL (illegal instruction)"},
    {SIGABRT, "SIGABRT (aborted)"},
    {SIGBUS, "SIGBUS (bus error)"},
    {SIGFPE, "SIGFPE (floating-point exception)"},
}};

std::atomic<bool> g_in_fault{false};
std::atomic<pid_t> g_dump_target{0};

void put(const char* text) {
  std::size_t len = std::strlen(text);
  while (len > 0) {
    ssize_t n = ::write(STDERR_FILENO, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<std::size_t>(n);
  }
}

void put_number(long value) {
  char buf[24];
  char* p = buf + sizeof buf;
  *--p = '\0';
  bool negative = value < 0;
  unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  put(p);
}

pid_t current_tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void dump_this_stack() {
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

// Runs on another thread, asked by the faulting thread to dump its stack.
void on_dump_request(int) {
  int saved_errno = errno;
  pid_t self = current_tid();
  if (g_dump_target.load() == self) {
    put("\nThread ");
    put_number(self);
    put(" (most recent call first):\n");
    dump_this_stack();
    g_dump_target.store(0);
  }
  errno = saved_errno;
}

int dump_signal() { return SIGRTMIN + 3; }

void sleep_one_ms() {
  timespec ts{0, 1000000};
  ::nanosleep(&ts, nullptr);
}

// Asks every other thread of the process, one at a time, to write its own
// stack. A thread that blocks the request signal is skipped after a bound.
void dump_other_threads(pid_t self) {
  struct sigaction sa {};
  sa.sa_handler = on_dump_request;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  if (::sigaction(dump_signal(), &sa, nullptr) != 0) return;

  int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char buf[4096];
  int dumped = 0;
  const pid_t pid = ::getpid();
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      struct linux_dirent64 {
        ino64_t d_ino;
        off64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
      };
      auto* entry = reinterpret_cast<linux_dirent64*>(buf + off);
      off += entry->d_reclen;
      long tid = 0;
      bool numeric = entry->d_name[0] != '\0';
      for (const char* c = entry->d_name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
          numeric = false;
          break;
        }
        tid = tid * 10 + (*c - '0');
      }
      if (!numeric || tid == self || dumped >= kMaxOtherThreads) continue;
      ++dumped;
      g_dump_target.store(static_cast<pid_t>(tid));
      if (::syscall(SYS_tgkill, pid, tid, dump_signal()) != 0) {
        g_dump_target.store(0);
        continue;
      }
      for (int waited = 0; waited < kOtherThreadTimeoutMs && g_dump_target.load() != 0; ++waited) sleep_one_ms();
      if (g_dump_target.exchange(0) != 0) {
        put("\nThread ");
        put_number(tid);
        put(": no stack (the thread did not answer)\n");
      }
    }
  }
  ::close(dir);
}

const char* signal_name(int sig) {
  for (const auto& s : kFatalSignals) {
    if (s.number == sig) return s.name;
  }
  return "fatal signal";
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
  // SA_RESETHAND already restored the default action for `sig`. A second
  // fault (on another thread, or inside this report) dies at once.
  if (!g_in_fault.exchange(true)) {
    pid_t self = current_tid();
    put("Fatal fault: ");
    put(signal_name(sig));
    put("\n\nThread ");
    put_number(self);
    put(" (most recent call first):\n");
    dump_this_stack();
    dump_other_threads(self);
    put("\n");
  }
  ::signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
}

std::once_flag g_once;

void install() {
  // backtrace() loads the unwinder on first use, which is not safe inside a
  // signal handler: do that now.
  void* warm[4];
  ::backtrace(warm, 4);

  // An alternate stack lets the report run after a stack overflow of this
  // thread. Kept for the life of the process.
  static std::array<char, 64 * 1024> alt_stack;
  stack_t ss{};
  ss.ss_sp = alt_stack.data();
  ss.ss_size = alt_stack.size();
  ss.ss_flags = 0;
  ::sigaltstack(&ss, nullptr);

  for (const auto& s : kFatalSignals) {
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    ::sigaction(s.number, &sa, nullptr);
  }
}

}  // namespace

void enable_fault_handler() { std::call_once(g_once, install); }

}  // namespace platform
