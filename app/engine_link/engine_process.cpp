/*
 * Launches the engine as a child process, waits until its port answers and restarts it after a
 * crash, up to a limit. start() is a coroutine that can be overtaken at each co_await by a newer
 * start, a stop or the object's destruction, so it checks the alive flag first and then its
 * generation numbers before it goes on. An exit arrives through onProcessExit(), which reports the
 * crash and schedules the restart, while a start that fails to spawn or become ready schedules its
 * own. Every status change goes through setState(), which tells the listeners.
 */
#include "app/engine_link/engine_process.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/engine_link/engine_process_internal.h"
#include "app/engine_link/log_details.h"

namespace app {

using engine_process_text::kTag;

namespace {

FailurePtr processFailure(std::string_view text) { return makeFailure<EngineProcessFailure>(text); }

constexpr std::string_view kSuperseded = "Engine start was cancelled by a newer request";

}  // namespace

std::variant<int, std::string> pickEphemeralPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads back which one it chose.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  std::variant<int, std::string> result;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Taken before close(), which may change errno.
    result = std::string(std::strerror(errno));
  } else {
    // The port is in network byte order: 8080 is stored as 1F 90, which a little-endian machine
    // would read as 36895 without ntohs.
    result = static_cast<int>(ntohs(address.sin_port));
  }
  ::close(fd);
  return result;
}

EngineInstallPaths engineInstallPaths(const std::filesystem::path& programFolder) {
  EngineInstallPaths paths;
  // With /b/runner as the program folder, this gives /b/runner/engine/corvane and the development
  // path /b/corvane/corvane. The folder must come without a trailing slash, or parent_path() would
  // only strip the slash.
  paths.installedExecutable = programFolder / "engine" / "corvane";
  // A source build keeps the program in runner/ and the engine in corvane/
  // of one build folder. A program copied elsewhere (a test's install
  // folder, say) finds only what lies beside it.
  paths.developmentExecutable = programFolder.parent_path() / "corvane" / "corvane";
  return paths;
}

EngineProcess::EngineProcess(EngineProcessServices services, EngineProcessOptions options)
    : services_(services), options_(std::move(options)) {
  if (!options_.pickPort) options_.pickPort = pickEphemeralPort;
}

// Suspended coroutines hold their own copy of the alive_ pointer. Once they see false there, they
// must return without touching a member.
EngineProcess::~EngineProcess() {
  dispose();
  *alive_ = false;
}

void EngineProcess::setState(EngineProcessStatus status, std::optional<std::string> message,
                             std::optional<std::int64_t> pid, std::optional<std::int64_t> restartCount,
                             std::optional<std::int64_t> wsPort, bool keepMessage) {
  // Starts from the current fields, so a pid, restart count or port that isn't given keeps its
  // last value. The message differs: it is cleared unless given or keepMessage is set.
  EngineProcessStateFields f = state_.fields();
  f.status = status;
  if (pid) f.pid = pid;
  if (restartCount) f.restartCount = *restartCount;
  if (wsPort) f.wsPort = wsPort;
  if (!keepMessage) f.errorMessage = message ? std::optional<Text>(toText(*message)) : std::nullopt;
  state_ = EngineProcessState(std::move(f));
  listeners_.notify(state_);
}

bool EngineProcess::autoLaunch() const { return options_.autoLaunchOverride.value_or(options_.autoLaunchBuildFlag); }

bool EngineProcess::directKill() const { return options_.directKillOverride.value_or(true); }

// With auto-launch the token is the one made for the latest launch, and there is none before the
// first. Without it, the token comes from the external source, if one is set.
std::optional<base::Secret> EngineProcess::linkToken() const {
  if (!autoLaunch()) return options_.externalLinkToken ? options_.externalLinkToken() : std::nullopt;
  return link_token_;
}

bool EngineProcess::stillCurrent(std::uint64_t startGeneration, std::uint64_t stopGeneration) const {
  // If start A holds generation 1 and start B then raises the counter to 2, A's next check fails
  // and A gives up. A stop has the same effect through its own counter.
  return !disposed_ && start_generation_ == startGeneration && stop_generation_ == stopGeneration;
}

void EngineProcess::bookkeepingResult(const Outcome<Unit>& result) {
  if (!result.ok()) {
    services_.logging.warning("Engine crash bookkeeping failed: " + toUtf8(result.failure().message()), kTag,
                              logDetails());
  }
}

// Runs without being awaited; a failure is only logged, and only while this object still exists.
void EngineProcess::runBookkeeping(QCoro::Task<Outcome<Unit>> task) {
  std::shared_ptr<bool> alive = alive_;
  task.then([this, alive](Outcome<Unit> result) {
    if (*alive) bookkeepingResult(result);
  });
}

QCoro::Task<Outcome<Unit>> EngineProcess::ensureRunning() {
  if (!autoLaunch()) {
    services_.logging.info("Auto-launch disabled — assuming engine is running externally", kTag);
    co_return Unit{};
  }
  // Success here doesn't mean the engine is ready: during starting it returns at once, without
  // waiting for the start under way.
  if (state_->status == EngineProcessStatus::running || state_->status == EngineProcessStatus::starting) {
    co_return Unit{};
  }
  auto starting = start();
  co_return co_await starting;
}

std::variant<EngineLaunchSpec, std::string> EngineProcess::resolveLaunchSpec() const {
  std::error_code ec;
  const EngineInstallPaths& paths = options_.paths;
  // The installed engine wins over the development one. The error_code overload turns an
  // unreadable path into "not found" rather than an exception.
  if (!paths.installedExecutable.empty() && std::filesystem::is_regular_file(paths.installedExecutable, ec)) {
    return EngineLaunchSpec{paths.installedExecutable, {}, paths.installedExecutable.parent_path()};
  }
  if (!paths.developmentExecutable.empty() && std::filesystem::is_regular_file(paths.developmentExecutable, ec)) {
    services_.logging.info("Bundled engine not found — using dev venv: " + paths.developmentExecutable.string(),
                           kTag);
    return EngineLaunchSpec{paths.developmentExecutable, {}, std::filesystem::current_path(ec)};
  }
  return "Engine not found.\n  Bundled: " + paths.installedExecutable.string() +
         "\n  Dev venv: " + paths.developmentExecutable.string();
}

QCoro::Task<Outcome<Unit>> EngineProcess::start() {
  const std::shared_ptr<bool> alive = alive_;
  // Raising the counter before the first co_await makes any earlier start that is still waiting
  // stale.
  const std::uint64_t generation = ++start_generation_;
  // A start supersedes a pending restart: two timers would spawn two engines.
  restart_timer_.cancel();
  std::uint64_t stopGeneration = stop_generation_;

  auto checking = services_.bookkeeper.checkPriorSession();
  const Outcome<Unit> prior = co_await checking;
  // The alive flag must be tested before anything else, as the next lines already use members.
  if (!*alive) co_return processFailure(kSuperseded);
  bookkeepingResult(prior);
  if (!stillCurrent(generation, stopGeneration)) co_return processFailure(kSuperseded);

  if (directKill() && child_) {
    // Letting go of the child before stopping it makes onProcessExit() ignore its exit, which
    // would otherwise count as a crash and schedule a restart.
    std::shared_ptr<EngineChild> previous = std::exchange(child_, nullptr);
    std::shared_ptr<Spawned> previousSpawn = std::exchange(spawned_, nullptr);
    auto stopping = stopOwnedProcess(previous, previousSpawn);
    const bool stopped = co_await stopping;
    if (!*alive) co_return processFailure(kSuperseded);
    if (!stopped) {
      // The child is still running, so it is taken back for a later stop or start to find. With
      // stop_requested_ set, its eventual exit is only logged and no restart is scheduled.
      child_ = previous;
      spawned_ = previousSpawn;
      stop_requested_ = true;
      const std::string text =
          "The previous dictation engine did not stop. Quit the app before restarting dictation.";
      setState(EngineProcessStatus::crashed, text);
      co_return processFailure(text);
    }
    if (!stillCurrent(generation, stopGeneration)) co_return processFailure(kSuperseded);
  }

  auto cleaning = cleanUpStaleEngine();
  co_await cleaning;
  if (!*alive || !stillCurrent(generation, stopGeneration)) co_return processFailure(kSuperseded);

  const std::variant<int, std::string> picked = options_.pickPort();
  if (const int* port = std::get_if<int>(&picked)) {
    ws_port_ = *port;
    services_.logging.info("Assigned ephemeral WS port: " + std::to_string(ws_port_), kTag);
  } else {
    services_.logging.warning("Failed to pick ephemeral port, falling back to 8765: " + std::get<std::string>(picked),
                              kTag, logDetails());
    ws_port_ = kDefaultEnginePort;
  }

  const std::variant<EngineLaunchSpec, std::string> resolved = resolveLaunchSpec();
  if (const std::string* missing = std::get_if<std::string>(&resolved)) {
    services_.logging.error(*missing, kTag, logDetails("engine_launch_failed", {{"stage", "resolve"}}));
    // A missing executable or a failed environment ends the start without scheduling a restart,
    // unlike a failed spawn or readiness wait.
    setState(EngineProcessStatus::notFound, *missing);
    co_return processFailure(*missing);
  }
  const EngineLaunchSpec& spec = std::get<EngineLaunchSpec>(resolved);

  setState(EngineProcessStatus::starting);
  // Cleared only now, past the last early exit for the previous child, so that an exit of the new
  // child counts as unexpected.
  stop_requested_ = false;
  shutdown_started_ = false;
  std::string arguments;
  for (const std::string& argument : spec.arguments) arguments += " " + argument;
  services_.logging.info("Starting engine: " + spec.executable.string() + arguments, kTag);

  Outcome<EngineEnvironment> built =
      options_.buildEnvironment ? options_.buildEnvironment() : Outcome<EngineEnvironment>(EngineEnvironment());
  if (!built.ok()) {
    const std::string text = toUtf8(built.failure().message());
    services_.logging.error(text, kTag, logDetails("engine_launch_failed", {{"stage", "env_load"}}));
    setState(EngineProcessStatus::crashed, text);
    co_return processFailure(text);
  }
  EngineEnvironment environment = built.value();
  environment.set("WS_PORT", std::to_string(ws_port_));
  // Set before the spawn, so that readiness probes, which ask linkToken(), present the same token
  // the child finds in its environment.
  link_token_ = newLinkToken();
  environment.set("CORVANE_LINK_TOKEN", link_token_->reveal());

  auto spawned = std::make_shared<Spawned>();
  auto spawning = spawn(spec, environment.entries(), spawned);
  EngineChildLauncher::Started started = co_await spawning;
  if (!*alive) co_return processFailure(kSuperseded);
  if (const std::string* error = std::get_if<std::string>(&started)) {
    // A newer request owns the state by now, so this failure must not overwrite it or schedule a
    // restart.
    if (!stillCurrent(generation, stopGeneration)) co_return processFailure(kSuperseded);
    services_.logging.error("Failed to spawn engine: " + *error, kTag,
                            logDetails("engine_launch_failed", {{"stage", "spawn"}}));
    setState(EngineProcessStatus::crashed, *error);
    scheduleRestart();
    co_return processFailure(*error);
  }
  std::shared_ptr<EngineChild> child = std::get<std::shared_ptr<EngineChild>>(started);
  if (!stillCurrent(generation, stopGeneration)) {
    // A stop came while the child was being started: it must not outlive it.
    child->kill();
    co_return processFailure(kSuperseded);
  }
  child_ = child;
  spawned_ = spawned;
  services_.logging.info("Engine process started (pid=" + std::to_string(child->pid()) + ")", kTag);
  bookkeepingResult(services_.bookkeeper.recordSpawn(child->pid()));
  // An exit reported before child_ was set would have been ignored as another child's, so an exit
  // code that is already there is handled here.
  if (child->exitCode()) onProcessExit(child, *child->exitCode());

  auto waiting = waitForReady(child, ws_port_);
  const Outcome<Unit> ready = co_await waiting;
  if (!*alive) co_return processFailure(kSuperseded);
  // Only the start whose child is still held speaks for the engine.
  if (child_ != child || !stillCurrent(generation, stopGeneration)) {
    // If the child exited while it was awaited, onProcessExit() has already set the crashed state
    // and scheduled the restart. Only the result is passed on here, as doing more would handle the
    // same crash twice.
    co_return ready.ok() ? processFailure(kSuperseded) : ready;
  }
  if (ready.ok()) {
    // Reaching running sets the restart count back to 0, so the limit applies to failures in a row
    // and not to the whole session.
    setState(EngineProcessStatus::running, std::nullopt, child->pid(), 0, ws_port_);
    services_.logging.info("Engine is ready (WS reachable on port " + std::to_string(ws_port_) + ")", kTag);
    co_return Unit{};
  }
  const std::string text = toUtf8(ready.failure().message());
  services_.logging.error(text, kTag, logDetails("engine_launch_failed", {{"stage", "ws_ready"}}));
  setState(EngineProcessStatus::crashed, text, child->pid());
  scheduleRestart();
  co_return ready;
}

QCoro::Task<Outcome<Unit>> EngineProcess::waitForReady(std::shared_ptr<EngineChild> child, int port) {
  const std::shared_ptr<bool> alive = alive_;
  const auto deadline = services_.clock.monotonicNow() + kReadyDeadline;
  while (services_.clock.monotonicNow() < deadline) {
    // onProcessExit() drops child_ after a crash and a newer start replaces it, so either ends the
    // wait early. The test is repeated after the probe, because the child may exit during it.
    if (child_ != child || child->exitCode()) {
      co_return processFailure("Engine exited before its WS server became reachable");
    }
    auto probing = services_.probe.probe("localhost", port);
    const Outcome<Unit> answer = co_await probing;
    if (!*alive) co_return processFailure(kSuperseded);
    if (answer.ok()) co_return Unit{};
    services_.logging.debug("Engine WS probe not ready yet: " + toUtf8(answer.failure().message()), kTag);
    if (child_ != child || child->exitCode()) {
      co_return processFailure("Engine exited before its WS server became reachable");
    }
    auto pausing = sleepFor(services_.clock, kReadyRetry);
    co_await pausing;
    if (!*alive) co_return processFailure(kSuperseded);
  }
  co_return processFailure("Engine WS server did not become reachable within timeout");
}

void EngineProcess::onProcessExit(const std::shared_ptr<EngineChild>& child, std::int64_t code) {
  // A child that was replaced or let go no longer speaks for the engine.
  if (child != child_) return;
  if (stop_requested_) {
    services_.logging.info("Engine exited (code=" + std::to_string(code) + ") after shutdown request", kTag);
    return;
  }
  // Both values are read before setState() below changes the status to crashed; read later,
  // wasReady would always be false.
  const bool wasReady = state_->status == EngineProcessStatus::running;
  const std::int64_t restartCount = state_->restartCount;
  runBookkeeping(services_.bookkeeper.recordUnexpectedExit(code, restartCount, wasReady));
  child_.reset();
  spawned_.reset();
  setState(EngineProcessStatus::crashed, "Process exited with code " + std::to_string(code));
  scheduleRestart();
}

void EngineProcess::scheduleRestart() {
  if (stop_requested_ || disposed_) return;
  // One crash can ask for a restart from more than one place; the first timer stands and the count
  // isn't raised again.
  if (restart_timer_.pending()) {
    services_.logging.warning("Restart already scheduled — dropping duplicate request", kTag, logDetails());
    return;
  }
  if (state_->restartCount < kMaxRestarts) {
    const std::int64_t n = state_->restartCount + 1;
    services_.logging.info("Scheduling restart " + std::to_string(n) + "/5 in 3s", kTag);
    // The count goes up when the restart is scheduled, not when it runs: a first crash at count 0
    // logs restart 1 and stores 1.
    setState(state_->status, std::nullopt, std::nullopt, n);
    restart_timer_ = services_.clock.after(kRestartDelay, [this] {
      restart_timer_ = TimerHandle();
      // Tested again because a stop or teardown may have come during the delay.
      if (stop_requested_ || disposed_ || options_.tearingDown()) return;
      // A QCoro task starts running at once and goes on after its Task object is destroyed, so the
      // result can be dropped; start() reports its outcome through the state.
      auto task = start();
      (void)task;
    });
    return;
  }
  services_.logging.error("Max restart attempts (5) reached — giving up", kTag,
                          logDetails("engine_max_restarts_exceeded", {}, {{"max_restarts", std::int64_t{5}}}));
  setState(EngineProcessStatus::stopped, "Max restart attempts reached");
}

}  // namespace app
