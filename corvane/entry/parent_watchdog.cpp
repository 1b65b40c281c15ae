#include "corvane/entry/parent_watchdog.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"
#include "platform/env/environment.h"
#include "platform/process/current_process.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.main");
  return log;
}

// The running engine's stop request, shared with the watcher's thread.
struct EngineStopRequest {
  std::mutex mutex;
  std::function<void()> request;
  std::chrono::milliseconds bound{0};
  bool engine_ran = false;

  static EngineStopRequest& get() {
    static EngineStopRequest* state = new EngineStopRequest();  // never destroyed: the watcher may outlive statics
    return *state;
  }
};

// Asks the running engine to stop; how long to wait for its exit, or
// nothing when no engine has run.
std::optional<std::chrono::milliseconds> request_engine_stop() {
  EngineStopRequest& state = EngineStopRequest::get();
  std::lock_guard lock(state.mutex);
  if (!state.engine_ran) return std::nullopt;
  // Under the lock: the request's target lives until its registration goes.
  if (state.request) state.request();
  return state.bound;
}

}  // namespace

EngineStopOnParentExit::EngineStopOnParentExit(std::function<void()> request, std::chrono::milliseconds bound) {
  EngineStopRequest& state = EngineStopRequest::get();
  std::lock_guard lock(state.mutex);
  state.request = std::move(request);
  state.bound = bound;
  state.engine_ran = true;
}

EngineStopOnParentExit::~EngineStopOnParentExit() {
  EngineStopRequest& state = EngineStopRequest::get();
  std::lock_guard lock(state.mutex);
  state.request = nullptr;
}

void linger_for(std::chrono::milliseconds bound) { std::this_thread::sleep_for(bound); }

void exit_process_now(int exit_code) {
  // Each flush on its own: a failing one must not keep the process alive.
  try {
    base::log::flush_all();
  } catch (...) {
  }
  std::fflush(stdout);
  std::fflush(stderr);
  platform::process::exit_immediately(exit_code);
}

void watch_parent(std::int64_t pid, platform::process::ProcessWatch& watch, const std::function<void(int)>& exit_now,
                  const LingerFn& linger) {
  if (!watch.open(pid)) {
    logger().warning("Could not open parent process {} -- already gone?", pid);
    exit_now(0);
    return;
  }
  // Whatever ends the wait, the parent counts as gone.
  watch.wait();
  watch.close();
  logger().info("Parent process {} exited -- shutting down engine", pid);
  // A running engine stops as on SIGTERM and ends the process itself; this
  // exit is the bound of that stop. Deliberately not an exit at once: the
  // session stop closes a recording with its sidecar and uploads both to
  // the signed addresses the app gave at the session's start, then removes
  // the local copies; a later start only completes a recording left behind
  // and never uploads it. The engine's own exit also sends the queued crash
  // reports, which an exit from here would drop.
  if (const std::optional<std::chrono::milliseconds> bound = request_engine_stop(); bound && linger) linger(*bound);
  exit_now(0);
}

WatcherStart start_parent_watcher(const std::optional<std::string>& parent_pid, ParentWatcherHooks hooks) {
  std::string text(strip_whitespace(parent_pid.value_or("")));
  if (text.empty()) return WatcherStart::not_requested;
  auto pid = parse_int_text(text);
  if (!pid) {
    logger().warning("PARENT_PID is not a valid integer: {} -- watchdog disabled", base::repr_text(std::string_view(text)));
    return WatcherStart::invalid_pid;
  }
  // Detached: the thread never keeps the process alive and nobody joins it.
  std::thread([pid = *pid, hooks = std::move(hooks)] {
    auto watch = hooks.make_watch();
    watch_parent(pid, *watch, hooks.exit_now, hooks.linger);
  }).detach();
  return WatcherStart::started;
}

void start_parent_watcher() { start_parent_watcher(platform::env::get("PARENT_PID"), ParentWatcherHooks{}); }

void wait_for_parent_exit(std::int64_t expected_parent_pid, const std::function<std::int64_t()>& current_parent_pid,
                          const std::function<void(double)>& wait) {
  if (expected_parent_pid <= 1) throw std::invalid_argument("Expected the PID of a directly launching application");
  while (current_parent_pid() == expected_parent_pid) wait(1.0);
}

void wait_for_parent_exit(std::int64_t expected_parent_pid) {
  wait_for_parent_exit(
      expected_parent_pid, [] { return static_cast<std::int64_t>(platform::process::parent_process_id()); },
      [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
}

}  // namespace corvane
