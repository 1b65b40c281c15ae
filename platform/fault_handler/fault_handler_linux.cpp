/*
 * Writes a report when a fatal signal arrives, then lets the signal kill the process. install
 * registers on_fatal_signal, which dumps its own stack to standard error, writes the crash record
 * if one is open, and then signals the other threads one by one to dump theirs. The two sides of
 * that exchange share g_dump_target. set_crash_record prepares everything the record needs
 * beforehand and hands it over through the atomic descriptor in g_record, since the handler can
 * neither allocate memory nor take the mutex.
 */
#include <dirent.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fault_handler/fault_handler.h"

namespace platform {
namespace {

// Everything below runs inside signal handlers: only write(2), raw system
// calls, backtrace (warmed up beforehand) and backtrace_symbols_fd.

constexpr int kMaxFrames = 128;
// The wait is per thread, so a process with many silent threads takes a while to die: 10 of them
// cost at least 2 seconds.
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

// Set by the first fault and never cleared, so only one report is written per process.
std::atomic<bool> g_in_fault{false};
// The thread now asked to dump its stack, or 0 for none. The asking thread stores the id, and the
// answering one stores 0 when its dump is complete.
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
  // Digits are filled in from the end. A 64-bit value needs at most 20 characters with its sign,
  // plus the NUL, so 24 bytes are enough.
  char buf[24];
  char* p = buf + sizeof buf;
  *--p = '\0';
  bool negative = value < 0;
  // Negating as unsigned keeps the smallest long correct, whose positive counterpart does not fit
  // in a long.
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
  // The signal can land between a failed call and the interrupted code's look at errno, so the
  // value is put back at the end.
  int saved_errno = errno;
  pid_t self = current_tid();
  // A thread that answers after its time ran out no longer finds its own id here and writes
  // nothing, so it cannot mix its stack into another's.
  if (g_dump_target.load() == self) {
    put("\nThread ");
    put_number(self);
    put(" (most recent call first):\n");
    dump_this_stack();
    // Must come after the dump: the asking thread moves on to the next one as soon as it reads 0.
    g_dump_target.store(0);
  }
  errno = saved_errno;
}

// A function because SIGRTMIN is a call into the C library, not a compile-time constant.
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
  // SA_RESTART lets many system calls interrupted by the request carry on instead of failing with
  // EINTR.
  sa.sa_flags = SA_RESTART | SA_ONSTACK;
  if (::sigaction(dump_signal(), &sa, nullptr) != 0) return;

  // The folder holds one entry per thread, named by its id. It is read with the raw system call
  // because opendir allocates memory, which could deadlock if the fault struck inside malloc.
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
      // Records vary in length, so the offset moves by the record's own d_reclen. It moves before
      // the checks so that continue goes on to the next entry.
      off += entry->d_reclen;
      long tid = 0;
      // Only all-digit names count, which leaves out "." and "..".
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
      // The id is stored before the signal is sent, as the handler ignores a request that does not
      // name its thread.
      g_dump_target.store(static_cast<pid_t>(tid));
      if (::syscall(SYS_tgkill, pid, tid, dump_signal()) != 0) {
        g_dump_target.store(0);
        continue;
      }
      for (int waited = 0; waited < kOtherThreadTimeoutMs && g_dump_target.load() != 0; ++waited) sleep_one_ms();
      // The exchange both withdraws the request and tells whether it was answered: a nonzero old
      // value means the thread never finished its dump.
      if (g_dump_target.exchange(0) != 0) {
        put("\nThread ");
        put_number(tid);
        put(": no stack (the thread did not answer)\n");
      }
    }
  }
  ::close(dir);
}

// The crash record: set up outside the handler, written inside it.
struct CrashRecordFile {
  // -1 means no record is wanted. The handler looks at this first and reads the other fields only
  // when it holds a descriptor.
  std::atomic<int> fd{-1};
  std::string path;
  std::string head;  // build and tags lines, rendered at set-up
  std::uintptr_t image_start = 0;
  std::uintptr_t image_end = 0;
};
CrashRecordFile g_record;
std::mutex g_record_mutex;  // set-up and clearing only, never the handler

void write_all(int fd, const char* text, std::size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<std::size_t>(n);
  }
}

void write_text(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

// Writes without a NUL, passing the length instead. The buffer fits 64-bit values in base 10 (20
// digits) and base 16 (16 digits), but not in base 2.
void write_number(int fd, unsigned long value, unsigned base) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  write_all(fd, p, static_cast<std::size_t>(buf + sizeof buf - p));
}

void write_crash_record(int sig, pid_t thread) {
  const int fd = g_record.fd.load();
  if (fd < 0) return;
  write_all(fd, kCrashRecordMagic.data(), kCrashRecordMagic.size());
  write_text(fd, "\nsignal ");
  write_number(fd, static_cast<unsigned long>(sig), 10);
  write_text(fd, "\nthread ");
  write_number(fd, static_cast<unsigned long>(thread), 10);
  write_text(fd, "\n");
  write_all(fd, g_record.head.data(), g_record.head.size());
  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  for (int i = 0; i < n; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    // Offsets stay the same from run to run although the load address changes: with the image at
    // 0x5000, the address 0x5a10 is written as +0xa10. Addresses in shared libraries fall outside
    // the range and stay absolute.
    if (address >= g_record.image_start && address < g_record.image_end) {
      write_text(fd, "frame +0x");
      write_number(fd, address - g_record.image_start, 16);
    } else {
      write_text(fd, "frame 0x");
      write_number(fd, address, 16);
    }
    write_text(fd, "\n");
  }
  // A record without this last line was cut short while being written.
  write_text(fd, "end\n");
  ::fsync(fd);
}

// The program's own image and its build id, from its program headers.
struct ImageInfo {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::string build_id = "unknown";
};

int find_program_image(dl_phdr_info* info, std::size_t, void* out) {
  auto* image = static_cast<ImageInfo*>(out);
  // The first object listed is the program itself.
  image->start = static_cast<std::uintptr_t>(info->dlpi_addr);
  std::uintptr_t end = image->start;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    const std::uintptr_t segment = info->dlpi_addr + header.p_vaddr;
    // The image ends at the highest end of its loaded segments, counted in memory size so that
    // zero-filled data is included.
    if (header.p_type == PT_LOAD && segment + header.p_memsz > end) end = segment + header.p_memsz;
    if (header.p_type != PT_NOTE) continue;
    const char* note = reinterpret_cast<const char*>(segment);
    const char* notes_end = note + header.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= notes_end) {
      const auto* nhdr = reinterpret_cast<const ElfW(Nhdr)*>(note);
      const char* name = note + sizeof(ElfW(Nhdr));
      // Name and descriptor are each padded to a multiple of 4 bytes: a length of 5 takes up 8,
      // and 20 stays 20.
      const char* desc = name + ((nhdr->n_namesz + 3) & ~3u);
      // The name length of 4 counts the NUL after "GNU", so memcmp compares that too.
      if (nhdr->n_type == NT_GNU_BUILD_ID && nhdr->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        std::string hex;
        for (unsigned j = 0; j < nhdr->n_descsz; ++j) {
          const auto byte = static_cast<unsigned char>(desc[j]);
          hex += "0123456789abcdef"[byte >> 4];
          hex += "0123456789abcdef"[byte & 15];
        }
        image->build_id = hex;
      }
      note = desc + ((nhdr->n_descsz + 3) & ~3u);
    }
  }
  image->end = end;
  // A nonzero result stops dl_iterate_phdr, so the libraries that follow are not visited.
  return 1;
}

ImageInfo program_image() {
  ImageInfo image;
  ::dl_iterate_phdr(find_program_image, &image);
  return image;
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
    // The record comes before the other threads' stacks, since waiting for those may take long and
    // the record must be on disk by then.
    write_crash_record(sig, self);
    dump_other_threads(self);
    put("\n");
  }
  ::signal(sig, SIG_DFL);
  // The kernel blocks a signal while its handler runs. Without unblocking it, the raise below
  // would stay pending until this handler returned.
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

std::string program_build_id() { return program_image().build_id; }

bool set_crash_record(const std::filesystem::path& path, std::string_view tags) {
  std::lock_guard lock(g_record_mutex);
  // Opened before the old record is given up, so a failure leaves the earlier one in use.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The descriptor is withdrawn before the other fields change. A fault that starts in the
  // meantime finds -1 and writes no record.
  const int old = g_record.fd.exchange(-1);
  if (old >= 0) ::close(old);
  const ImageInfo image = program_image();
  std::string one_line(tags);
  for (char& c : one_line) {
    // The record is read line by line, so a line break in the tags would look like a new entry.
    if (c == '\n' || c == '\r') c = ' ';
  }
  g_record.path = path.string();
  g_record.head = "build " + image.build_id + "\ntags " + one_line + "\n";
  g_record.image_start = image.start;
  g_record.image_end = image.end;
  // Stored last: from here on the handler may use path, head and the image range, which must be
  // complete.
  g_record.fd.store(fd);
  return true;
}

void clear_crash_record() {
  std::lock_guard lock(g_record_mutex);
  const int fd = g_record.fd.exchange(-1);
  // With no record open nothing is removed, so a second call cannot delete a file made later at
  // the same path.
  if (fd < 0) return;
  ::close(fd);
  ::unlink(g_record.path.c_str());
}

}  // namespace platform
