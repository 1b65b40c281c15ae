// The end of the engine child: the shutdown at quit, the kill at disposal,
// the stop of an owned child, and the clean-up of a stale engine.
#include "app/core/logging/logging_service.h"
#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/engine_link/engine_process_internal.h"
#include "app/engine_link/engine_process_killer.h"
#include "app/engine_link/engine_shutdown_sender.h"
#include "app/engine_link/log_details.h"

namespace app {

using engine_process_text::kTag;

namespace {

// With a pause of kReadyRetry (500 ms) before each, six rechecks give a stale engine about 3 s to
// leave, plus the time of the probes.
constexpr int kStaleRechecks = 6;

}  // namespace

// Races the child's exit against a timer, both settling the same OneShot. An empty result means
// the limit passed or there was no Spawned to wait on, so callers must not read it as an exit
// code.
QCoro::Task<std::optional<std::int64_t>> EngineProcess::waitForExit(std::shared_ptr<Spawned> spawned,
                                                                    std::chrono::milliseconds limit) {
  OneShot<std::optional<std::int64_t>> end;
  if (!spawned) co_return std::nullopt;
  spawned->exit.onSet([end](std::int64_t code) { end.set(code); });
  TimerHandle timer = services_.clock.after(limit, [end] { end.set(std::nullopt); });
  auto waiter = end.wait();
  const std::optional<std::int64_t> code = co_await waiter;
  timer.cancel();
  co_return code;
}

// Ends a child that is still held and tells whether the caller may treat it as stopped. False
// means the process outlived the kill, or this object was destroyed during a wait; callers check
// their alive flag first to tell the two apart.
QCoro::Task<bool> EngineProcess::stopOwnedProcess(std::shared_ptr<EngineChild> child,
                                                  std::shared_ptr<Spawned> spawned) {
  const std::shared_ptr<bool> alive = alive_;
  const std::string pid = std::to_string(child->pid());
  if (directKill()) {
    child->terminate();
    // One second to leave on its own, then the kill with two more: at most about 3 s on this path.
    auto terminating = waitForExit(spawned, std::chrono::seconds(1));
    std::optional<std::int64_t> code = co_await terminating;
    if (!*alive) co_return false;
    if (!code) {
      child->kill();
      auto killing = waitForExit(spawned, std::chrono::seconds(2));
      code = co_await killing;
      if (!*alive) co_return false;
    }
    if (!code) {
      services_.logging.warning("Could not stop the owned engine helper: the process did not exit after SIGKILL",
                                kTag,
                                logDetails("engine_shutdown_failed",
                                           {{"reason", "kill_owned_process_failed"}, {"pid", pid}}));
      co_return false;
    }
    // Helpers the engine started in its group go with it.
    services_.killer.killTree(child->pid());
    services_.logging.info("Engine helper stopped (pid=" + pid + ")", kTag);
    co_return true;
  }
  // This path does not wait for the exit: it returns true once the kills are issued, and a failed
  // tree kill is only logged.
  child->kill();
  const Outcome<Unit> tree = services_.killer.killTree(child->pid());
  if (tree.ok()) {
    services_.logging.info("Engine process tree killed (pid=" + pid + ")", kTag);
  } else {
    services_.logging.warning("Could not kill the engine process tree: " + toUtf8(tree.failure().message()), kTag,
                              logDetails("engine_shutdown_failed", {{"reason", "kill_tree_failed"}, {"pid", pid}}));
  }
  co_return true;
}

// Prefers the app's open link to the engine and falls back to a separate sender. Success means the
// command went out, not that the engine has stopped; shutdown() waits for that.
QCoro::Task<Outcome<Unit>> EngineProcess::sendShutdownCommand() {
  CorvaneClient* link = options_.link ? options_.link() : nullptr;
  if (link != nullptr && link->connecting()) {
    // The engine keeps one client: a link that finishes connecting after a
    // socket of our own sent the command evicts that socket, and the
    // command can go with it. Wait for the link and send on it.
    // Bounded here too: a link destroyed meanwhile may never settle.
    const std::shared_ptr<bool> alive = alive_;
    OneShot<bool> settled;
    // The callback captures only the OneShot, so it may fire late, after the timer has won or this
    // object has gone.
    link->whenConnectionSettles([settled] { settled.set(true); });
    TimerHandle timer = services_.clock.after(CorvaneClient::kConnectLimit, [settled] { settled.set(false); });
    auto waiter = settled.wait();
    (void)co_await waiter;
    timer.cancel();
    if (!*alive) co_return Unit{};
    // Asked for again, because the link seen before the wait may have been closed or destroyed
    // since.
    link = options_.link ? options_.link() : nullptr;
  }
  // The link must be on this child's port; if it is on another one, or the send is refused, the
  // command goes through the sender below.
  if (link != nullptr && link->connectedPort() == ws_port_ &&
      link->sendRawOnOpenLink(std::string(kEngineShutdownCommand))) {
    co_return Unit{};
  }
  const int port = state_->wsPort ? static_cast<int>(*state_->wsPort) : ws_port_;
  auto sending = services_.shutdownSender.sendShutdown(port);
  co_return co_await sending;
}

// Asks the engine to quit, waits kGracefulExit, then kills it. With direct kill the waits after
// the command add up to at most 5 + 1 + 2 = 8 s. Each co_await may outlive this object, hence the
// alive check before any member is touched again.
QCoro::Task<Outcome<Unit>> EngineProcess::shutdown() {
  const std::shared_ptr<bool> alive = alive_;
  // Set before the first wait, so a start in progress sees the raised generation and a scheduled
  // restart cannot launch a new engine.
  stop_requested_ = true;
  ++stop_generation_;
  restart_timer_.cancel();
  // A repeated call succeeds at once, without waiting for the first one to finish.
  if (shutdown_started_) co_return Unit{};
  shutdown_started_ = true;
  if (!child_) {
    setState(EngineProcessStatus::stopped);
    co_return Unit{};
  }
  // Local copies keep both objects alive through the waits, even if the exit handler clears the
  // members meanwhile.
  std::shared_ptr<EngineChild> child = child_;
  std::shared_ptr<Spawned> spawned = spawned_;
  services_.logging.info("Shutting down engine process (pid=" + std::to_string(child->pid()) + ")", kTag);
  auto sending = sendShutdownCommand();
  const Outcome<Unit> sent = co_await sending;
  if (!*alive) co_return Unit{};
  if (sent.ok()) {
    services_.logging.info("Sent engine.shutdown command", kTag);
  } else {
    // A failed send does not cut the wait short: the child still gets its full time before the
    // kill.
    services_.logging.warning(toUtf8(sent.failure().message()) + " — will force-kill", kTag,
                              logDetails("engine_shutdown_failed", {{"reason", "shutdown_command"}}));
  }
  auto waiting = waitForExit(spawned, kGracefulExit);
  const std::optional<std::int64_t> code = co_await waiting;
  if (!*alive) co_return Unit{};
  if (code && *code == 0) {
    services_.logging.info("Engine exited gracefully", kTag);
  } else if (code) {
    // The process is already gone here, so nothing is killed. Code 139 shows as 0x8b in the text
    // and as 139 in the details.
    services_.logging.warning("Engine exited with a non-zero code after shutdown (0x" +
                                  engine_process_text::hex32(*code, false) +
                                  ") — it crashed rather than quitting cleanly",
                              kTag,
                              logDetails("engine_shutdown_failed",
                                         {{"reason", "nonzero_exit_code"}, {"exit_code", std::to_string(*code)}}));
  } else {
    services_.logging.warning("Process did not exit within graceful timeout — killing", kTag,
                              logDetails("engine_shutdown_failed", {{"reason", "graceful_timeout"}}));
    auto stopping = stopOwnedProcess(child, spawned);
    const bool stopped = co_await stopping;
    if (!*alive) co_return Unit{};
    if (!stopped) {
      // Lets a later shutdown try again; the child stays held, so that attempt has something to
      // stop.
      shutdown_started_ = false;
      const std::string text = "The dictation engine did not stop. Quit the app before restarting dictation.";
      setState(EngineProcessStatus::crashed, text);
      co_return makeFailure<EngineProcessFailure>(text);
    }
  }
  // The members may have changed during the waits; only the child this call stopped is released.
  if (child_ == child) {
    child_.reset();
    spawned_.reset();
  }
  setState(EngineProcessStatus::stopped);
  bookkeepingResult(services_.bookkeeper.recordStopped());
  co_return Unit{};
}

// The stop without waiting, for teardown: it sends its signals and returns, with no shutdown
// command and no exit code. Later calls do nothing.
void EngineProcess::dispose() {
  if (disposed_) return;
  disposed_ = true;
  stop_requested_ = true;
  ++stop_generation_;
  restart_timer_.cancel();
  if (!child_) return;
  services_.logging.info("Disposing — killing engine process", kTag);
  if (directKill()) {
    child_->kill();
  } else {
    child_->terminate();
  }
  // The pid is read from the child, so this must come before the reset. The group gets SIGKILL
  // whichever branch ran above.
  services_.killer.killTree(child_->pid());
  child_.reset();
  spawned_.reset();
}

// Asks an engine from an earlier run to quit, polls until the port is silent, and force-kills as a
// last resort. It reports success on every path and only logs failures, so a port that stays
// occupied does not show in the result.
QCoro::Task<Outcome<Unit>> EngineProcess::cleanUpStaleEngine() {
  const std::shared_ptr<bool> alive = alive_;
  const int port = options_.stalePort;
  // 401 and 403 are an engine answering too: one of another run, with
  // another token.
  auto first = services_.probe.answer(port);
  // Nothing answers, so there is nothing to clean up; no member is touched on this way out.
  if (co_await first == ProbeAnswer::silent) co_return Unit{};
  if (!*alive) co_return Unit{};
  services_.logging.warning("Stale engine detected on port " + std::to_string(port) + " — sending shutdown", kTag,
                            logDetails());
  auto sending = services_.shutdownSender.sendShutdown(port);
  const Outcome<Unit> sent = co_await sending;
  if (!*alive) co_return Unit{};
  if (sent.ok()) {
    services_.logging.info("Sent shutdown to stale engine", kTag);
  } else {
    services_.logging.warning(toUtf8(sent.failure().message()) + " — will try force-kill", kTag, logDetails());
  }
  for (int i = 0; i < kStaleRechecks; ++i) {
    auto pausing = sleepFor(services_.clock, kReadyRetry);
    co_await pausing;
    if (!*alive) co_return Unit{};
    auto again = services_.probe.answer(port);
    if (co_await again == ProbeAnswer::silent) {
      // The flag guards only the log call, as the result is the same either way.
      if (*alive) services_.logging.info("Stale engine exited after shutdown command", kTag);
      co_return Unit{};
    }
    if (!*alive) co_return Unit{};
  }
  services_.logging.warning("Stale engine did not exit — force-killing " + options_.paths.executableName, kTag,
                            logDetails());
  // Only this program's engine goes: whatever else a user runs on the port
  // answers the probe too.
  const Outcome<PortListeners> killed = services_.killer.killEnginesListeningOn(
      port, {options_.paths.installedExecutable, options_.paths.developmentExecutable});
  if (killed.ok()) {
    // Listeners that run neither engine path come back here and are only named in the log. The
    // count below can then be 0, as it is when the engine ended just before the kill.
    for (const std::string& other : killed.value().leftAlone) {
      services_.logging.warning("Port " + std::to_string(port) + " is held by another program, left running: " + other,
                                kTag, logDetails());
    }
    services_.logging.info("Force-killed " + std::to_string(killed.value().killed) + " stale engine process(es)",
                           kTag);
  } else {
    services_.logging.warning("Force-kill failed: " + toUtf8(killed.failure().message()), kTag, logDetails());
  }
  co_return Unit{};
}

}  // namespace app
