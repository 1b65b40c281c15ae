/*
 * Starts a program with posix_spawn and lets the caller wait, signal or search its output while a
 * background thread collects that output. The reader thread appends to two strings under a mutex
 * and notifies a condition variable, which is how callers learn of new text or a closed stream.
 * The child's end is seen separately, through a pidfd polled against a deadline and then reaped
 * with waitpid. A successful wait runs in a fixed order: reap, let the streams close, stop the
 * reader, copy the result. The one-shot run uses the same class and adds the steps from time-out
 * to kill.
 */
#include "corvane/tests/support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace corvane::tests {
namespace {

using Clock = std::chrono::steady_clock;

// Takes the error code as an argument because posix_spawn returns its error, while pipe2 and prctl
// leave theirs in errno.
[[noreturn]] void throw_errno(int err, const char* what) { throw std::system_error(err, std::generic_category(), what); }

// Sole owner of a descriptor. A move leaves -1 behind, so the moved-from object closes nothing and
// the number cannot be closed twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

Pipe make_pipe() {
  int fds[2];
  // Close-on-exec keeps the pipe ends out of the child, apart from the copies dup2 places on 0, 1
  // and 2. Otherwise the child would hold the write end of its own standard input and never see
  // end of file there.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno, "pipe2");
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A deadline already passed gives 0, so poll checks once and returns; a negative value would
  // make it wait forever. The upper limit, about 12 days, keeps the result within int.
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Polls `fd` for readability until `deadline`; true when it became readable.
bool poll_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, remaining_ms(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    // After a signal the loop polls again with the time left until the same deadline, so
    // interruptions do not lengthen the wait.
    if (errno != EINTR) return false;
  }
}

// An exit with code 3 gives exit_code 3 and signaled false; a death by SIGKILL gives signal 9 and
// leaves exit_code at -1.
ExitStatus decode(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signaled = true;
    s.signal = WTERMSIG(status);
  }
  return s;
}

}  // namespace

Environment current_environment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" becomes A with the value "b=c". Entries without a name
    // or without '=' are left out.
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

struct RunningProcess::Impl {
  pid_t pid = -1;
  Fd pidfd;
  // Once the child is reaped the kernel may give its pid to another process, so this flag is
  // checked before the pid is signalled or waited for again.
  bool reaped = false;
  ExitStatus status;

  Fd stop_read;  // written to end the reader thread early
  Fd stop_write;

  // Guards the two texts and their closed flags, which the reader thread shares with callers. The
  // reader does not touch pid, reaped or status.
  mutable std::mutex mu;
  std::condition_variable cv;
  std::string out;
  std::string err;
  bool out_closed = false;
  bool err_closed = false;
  std::thread reader;

  // Runs on the reader thread. Input and output share one poll loop, so a child that fills its
  // output pipe before reading its input cannot deadlock with us.
  void drain(Fd out_fd, Fd err_fd, Fd in_fd, std::string stdin_text) {
    std::size_t written = 0;
    if (stdin_text.empty()) in_fd.reset();
    char buf[4096];
    for (;;) {
      pollfd fds[4];
      int n = 0;
      int i_out = -1, i_err = -1, i_in = -1;
      // The poll set is rebuilt each round from the descriptors still open, and an index of -1
      // marks an absent one. The stop pipe is always in slot 0, so n == 1 means that no stream is
      // left.
      fds[n] = {stop_read.get(), POLLIN, 0};
      const int i_stop = n++;
      if (out_fd.valid()) fds[i_out = n++] = {out_fd.get(), POLLIN, 0};
      if (err_fd.valid()) fds[i_err = n++] = {err_fd.get(), POLLIN, 0};
      if (in_fd.valid()) fds[i_in = n++] = {in_fd.get(), POLLOUT, 0};
      if (n == 1) break;
      int rc = ::poll(fds, static_cast<nfds_t>(n), -1);
      if (rc < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Stopping takes precedence over data ready in the same round, so unread output is dropped.
      // That is why wait() first gives both streams time to close.
      if (fds[i_stop].revents != 0) break;
      auto read_into = [&](int idx, Fd& fd, std::string& sink, bool& closed) {
        // Any event leads to a read, a bare hang-up included: read returns what is still buffered
        // first, and 0 only after that.
        if (idx < 0 || fds[idx].revents == 0) return;
        ssize_t got = ::read(fd.get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) return;
        std::lock_guard lock(mu);
        if (got > 0) {
          sink.append(buf, static_cast<std::size_t>(got));
        } else {
          fd.reset();
          closed = true;
        }
        cv.notify_all();
      };
      read_into(i_out, out_fd, out, out_closed);
      read_into(i_err, err_fd, err, err_closed);
      if (i_in >= 0 && fds[i_in].revents != 0) {
        // The pipe is non-blocking and may accept only part of the text. If it takes 65536 of
        // 100000 bytes, the next round offers the remaining 34464.
        ssize_t put = ::write(in_fd.get(), stdin_text.data() + written, stdin_text.size() - written);
        if (put > 0) written += static_cast<std::size_t>(put);
        if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == stdin_text.size()) in_fd.reset();
      }
    }
    std::lock_guard lock(mu);
    // Also reached on a stop or a poll error with streams still open; setting both flags releases
    // callers who would otherwise wait for their full time-out.
    out_closed = err_closed = true;
    cv.notify_all();
  }

  // The byte wakes a poll that has no time-out of its own. A second call does nothing, because a
  // joined thread is no longer joinable; both wait() and the destructor rely on this.
  void stop_reader() {
    if (!reader.joinable()) return;
    char c = 1;
    [[maybe_unused]] ssize_t ignored = ::write(stop_write.get(), &c, 1);
    reader.join();
  }

  // Reaps the child once it has ended; true when it has.
  bool reap(Clock::time_point deadline) {
    if (reaped) return true;
    // A pidfd becomes readable when the process ends, so the waitpid below returns at once and the
    // deadline holds.
    if (pidfd.valid() && !poll_readable(pidfd.get(), deadline)) return false;
    int st = 0;
    pid_t rc;
    do {
      rc = ::waitpid(pid, &st, pidfd.valid() ? 0 : WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc != pid) return false;
    status = decode(st);
    reaped = true;
    return true;
  }
};

RunningProcess::RunningProcess(const std::string& exe, const std::vector<std::string>& args, const Environment& env,
                               const std::string& stdin_text, ProcessGroup group)
    : impl_(std::make_unique<Impl>()) {
  std::vector<std::string> argv_store;
  argv_store.push_back(exe);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_store, so they are taken only after it is complete;
  // later growth could move the strings. The environment below follows the same rule.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store;
  for (const auto& [k, v] : env) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  Pipe stop = make_pipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  // The child starts with default signal dispositions and an empty mask, so
  // that SIGTERM/SIGINT behave as they would for a program started by a shell.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (group == ProcessGroup::own) {
    // Its own group, led by the child itself.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Nothing needs undoing here: the reader has not started, and the pipe ends close as their
  // owners go out of scope.
  if (rc != 0) throw_errno(rc, "posix_spawn");

  impl_->pid = pid;
  impl_->pidfd = Fd(pidfd_open(pid));
  impl_->stop_read = std::move(stop.read);
  impl_->stop_write = std::move(stop.write);
  // The parent must drop its copies of the child's ends. While it held a write end, reading would
  // never reach end of file and the stream would never count as closed.
  in.read.reset();
  out.write.reset();
  err.write.reset();
  // SIGPIPE from a child that does not read its input must not kill the test.
  ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
  // The raw pointer stays valid because the destructor joins the thread before Impl is freed. The
  // text is copied, since the constructor's argument may be gone while the thread still writes.
  impl_->reader = std::thread([impl = impl_.get(), o = std::move(out.read), e = std::move(err.read),
                               i = std::move(in.write), text = stdin_text]() mutable {
    impl->drain(std::move(o), std::move(e), std::move(i), std::move(text));
  });
}

RunningProcess::~RunningProcess() {
  if (!impl_) return;
  if (!impl_->reaped) {
    ::kill(impl_->pid, SIGKILL);
    impl_->reap(Clock::now() + std::chrono::seconds(10));
  }
  impl_->stop_reader();
}

pid_t RunningProcess::pid() const { return impl_->pid; }

std::string RunningProcess::out() const {
  std::lock_guard lock(impl_->mu);
  return impl_->out;
}

std::string RunningProcess::err() const {
  std::lock_guard lock(impl_->mu);
  return impl_->err;
}

bool RunningProcess::wait_for_output(Stream stream, std::string_view needle, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  // The wait also ends when the stream closes, so the text is searched once more to tell the two
  // cases apart. Searching the whole text finds a needle split across two reads.
  return impl_->cv.wait_for(lock, timeout, [&] {
    const std::string& text = stream == Stream::out ? impl_->out : impl_->err;
    bool closed = stream == Stream::out ? impl_->out_closed : impl_->err_closed;
    return text.find(needle) != std::string::npos || closed;
  }) && (stream == Stream::out ? impl_->out : impl_->err).find(needle) != std::string::npos;
}

void RunningProcess::send_signal(int sig) {
  if (!impl_->reaped) ::kill(impl_->pid, sig);
}


std::optional<ProcessResult> RunningProcess::wait(std::chrono::milliseconds timeout) {
  // One deadline covers both phases: if the child ends 3 s into a 5 s bound, its pipes have 2 s
  // left to close. On nullopt the reader keeps running, so wait() can be called again.
  const auto deadline = Clock::now() + timeout;
  if (!impl_->reap(deadline)) return std::nullopt;
  {
    // Output still in the pipes after the exit is collected within the same
    // bound; a descendant that keeps the pipes open does not stall us.
    std::unique_lock lock(impl_->mu);
    impl_->cv.wait_until(lock, deadline, [&] { return impl_->out_closed && impl_->err_closed; });
  }
  impl_->stop_reader();
  ProcessResult result;
  result.exit_code = impl_->status.exit_code;
  result.signaled = impl_->status.signaled;
  result.signal = impl_->status.signal;
  std::lock_guard lock(impl_->mu);
  result.out = impl_->out;
  result.err = impl_->err;
  return result;
}

ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args, const Environment& env,
                          std::chrono::milliseconds timeout, const std::string& stdin_text, ProcessGroup group) {
  RunningProcess process(exe, args, env, stdin_text, group);
  const pid_t group_id = process.pid();
  // The group's id stays its own while any member lives, the reaped leader
  // included, so what outlived the child is still reached by it.
  const auto end_group = [&] {
    // A negative pid addresses the whole group. When no member is left kill just fails, which is
    // ignored.
    if (group == ProcessGroup::own) ::kill(-group_id, SIGKILL);
  };
  if (auto result = process.wait(timeout)) {
    end_group();
    return *result;
  }
  std::optional<ProcessResult> killed;
  // Only a group of its own may be signalled as a whole; a shared group includes the test process
  // itself.
  if (group == ProcessGroup::own) {
    ::kill(-group_id, SIGTERM);
    killed = process.wait(std::chrono::seconds(10));
    end_group();
  }
  if (!killed) {
    process.send_signal(SIGKILL);
    killed = process.wait(std::chrono::seconds(10));
  }
  // If even the last wait fails, the default result with exit_code -1 is returned. A 2 s time-out
  // can thus take up to 22 s, plus the destructor's own wait.
  ProcessResult result = killed.value_or(ProcessResult{});
  result.timed_out = true;
  return result;
}

void become_child_subreaper() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) throw_errno(errno, "prctl(PR_SET_CHILD_SUBREAPER)");
}

std::optional<ExitStatus> wait_for_child(pid_t pid, std::chrono::milliseconds timeout) {
  Fd pidfd(pidfd_open(pid));
  if (!pidfd.valid()) return std::nullopt;
  if (!poll_readable(pidfd.get(), Clock::now() + timeout)) return std::nullopt;
  int st = 0;
  pid_t rc;
  do {
    rc = ::waitpid(pid, &st, 0);
  } while (rc < 0 && errno == EINTR);
  // A pidfd can be opened for a process that is not our child; waitpid then fails and the caller
  // gets nullopt.
  if (rc != pid) return std::nullopt;
  return decode(st);
}

}  // namespace corvane::tests
