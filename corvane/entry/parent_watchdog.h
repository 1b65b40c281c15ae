#pragma once
// Ends the engine as soon as the app that started it is gone, whatever the
// reason, so that no engine outlives its app. The app passes its process id
// in PARENT_PID; without it (a manual start) nothing is watched.
//
// Before the engine runs the watcher ends the process at once. While it
// runs, a gone parent asks it to stop as SIGTERM does, so that a session
// in progress is stopped as usual (its recording closed with its sidecar),
// and ends the process itself only when the engine's own exit has not come
// within a bound.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/process/process_watch.h"

namespace corvane {

// Reads PARENT_PID and, when it holds a valid id, starts a detached watcher
// thread; returns at once. Runs before logging is set up.
void start_parent_watcher();

// Ends the process at once with `exit_code`: log sinks, standard output and
// standard error are flushed, then no destructor or exit handler runs.
[[noreturn]] void exit_process_now(int exit_code);

// While alive, a gone parent calls `request` (on the watcher's thread) to
// stop the running engine, then waits `bound` for the engine's exit (the
// longest the engine's own stop and exit may take). Once one has lived, a
// gone parent waits the bound without asking: the engine is on its way
// out. One at a time.
class EngineStopOnParentExit {
 public:
  EngineStopOnParentExit(std::function<void()> request, std::chrono::milliseconds bound);
  ~EngineStopOnParentExit();
  EngineStopOnParentExit(const EngineStopOnParentExit&) = delete;
  EngineStopOnParentExit& operator=(const EngineStopOnParentExit&) = delete;
};

// Waits `bound` on the calling thread (the watcher's).
using LingerFn = std::function<void(std::chrono::milliseconds bound)>;
void linger_for(std::chrono::milliseconds bound);

// The seams of the watcher, so that tests can drive it without processes.
struct ParentWatcherHooks {
  std::function<std::unique_ptr<platform::process::ProcessWatch>()> make_watch = platform::process::make_process_watch;
  // Ends the process. The real one never returns; a fake may.
  std::function<void(int)> exit_now = [](int code) { exit_process_now(code); };
  LingerFn linger = linger_for;
};

enum class WatcherStart { not_requested, invalid_pid, started };

// start_parent_watcher with the PARENT_PID text and the seams given.
WatcherStart start_parent_watcher(const std::optional<std::string>& parent_pid, ParentWatcherHooks hooks);

// The watcher thread's body: waits for process `pid` to end, asks a running
// engine to stop and lingers its bound, then exits 0; a process that cannot
// be opened counts as gone.
void watch_parent(std::int64_t pid, platform::process::ProcessWatch& watch, const std::function<void(int)>& exit_now,
                  const LingerFn& linger = linger_for);

// Blocks while this process's parent is still `expected_parent_pid`,
// checking once a second (comparing the parent id cannot mistake a reused
// id for the app). Throws std::invalid_argument for an id of 1 or less.
void wait_for_parent_exit(std::int64_t expected_parent_pid, const std::function<std::int64_t()>& current_parent_pid,
                          const std::function<void(double)>& wait);
// With the system's parent id and a plain sleep.
void wait_for_parent_exit(std::int64_t expected_parent_pid);

}  // namespace corvane
