#pragma once
// Runs a program as a child process for tests: a complete environment, the
// standard streams captured, every wait bounded. Works for the real engine
// program (CORVANE_EXE_PATH) as well as for /bin/sh scripts.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tests {

using Environment = std::map<std::string, std::string>;

struct ProcessResult {
  int exit_code = -1;      // valid when the process exited (signaled == false)
  bool signaled = false;   // the process died of a signal
  int signal = 0;          // that signal
  bool timed_out = false;  // run_process had to kill it after the time-out
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
};

// The test process's own environment, as a map.
Environment current_environment();

// How a run's child is placed: alone, or as the leader of a process group
// of its own, so that a time-out ends whatever it started too.
enum class ProcessGroup { shared, own };

// Runs `exe` with `args` (argv[1..]) and exactly the environment `env`, feeds
// `stdin_text` to its standard input, then closes it. Waits at most `timeout`;
// after that the process is killed with SIGKILL and `timed_out` is set. With
// its own group, the whole group gets SIGTERM at the time-out, and whatever
// of it outlives the child, however the child ended, gets SIGKILL. Throws
// std::system_error when the program cannot be started.
ProcessResult run_process(const std::string& exe, const std::vector<std::string>& args, const Environment& env,
                          std::chrono::milliseconds timeout, const std::string& stdin_text = "",
                          ProcessGroup group = ProcessGroup::shared);

enum class Stream { out, err };

// A child process that keeps running while the test acts on it. Output is
// drained on a background thread, so the child never blocks on a full pipe.
class RunningProcess {
 public:
  // Throws std::system_error when the program cannot be started.
  RunningProcess(const std::string& exe, const std::vector<std::string>& args, const Environment& env,
                 const std::string& stdin_text = "", ProcessGroup group = ProcessGroup::shared);
  // Kills (SIGKILL) and reaps the child when it is still running.
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  pid_t pid() const;

  // Output captured so far.
  std::string out() const;
  std::string err() const;

  // Waits until the stream holds `needle`, the stream is closed, or `timeout`
  // passes. True when the text arrived.
  bool wait_for_output(Stream stream, std::string_view needle, std::chrono::milliseconds timeout);

  void send_signal(int sig);

  // Waits for the child to end (and its output pipes to close, within the
  // same bound) and reaps it; nullopt when it is still running at `timeout`.
  std::optional<ProcessResult> wait(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes this process the reaper of orphaned descendants: a grandchild whose
// own parent dies is re-parented to us and can then be waited for with
// wait_for_child. Lasts for the rest of the test process.
void become_child_subreaper();

// How a child process (our own, or adopted as subreaper) ended.
struct ExitStatus {
  int exit_code = -1;
  bool signaled = false;
  int signal = 0;
  bool operator==(const ExitStatus&) const = default;
};

// Waits at most `timeout` for the child `pid` to end and reaps it. nullopt on
// time-out, or when `pid` is not (or no longer) our child to reap.
std::optional<ExitStatus> wait_for_child(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace corvane::tests
