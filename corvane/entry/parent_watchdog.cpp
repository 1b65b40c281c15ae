#include "corvane/entry/parent_watchdog.h"

#include <chrono>
#include <cstdio>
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

}  // namespace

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

void watch_parent(std::int64_t pid, platform::process::ProcessWatch& watch, const std::function<void(int)>& exit_now) {
  if (!watch.open(pid)) {
    logger().warning("Could not open parent process {} -- already gone?", pid);
    exit_now(0);
    return;
  }
  // Whatever ends the wait, the parent counts as gone.
  watch.wait();
  watch.close();
  logger().info("Parent process {} exited -- shutting down engine", pid);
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
    watch_parent(pid, *watch, hooks.exit_now);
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
