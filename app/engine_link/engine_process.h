#pragma once
// EngineProcess: the app's one manager of the speech engine child. It
// decides whether to launch, clears an engine left on the default port,
// spawns the engine on a free loopback port with a fresh link token,
// forwards its output into the app log, waits until it answers, restarts it
// after a crash (3 s, five times in a row at most), and stops it at quit.
// Everything runs on the UI thread's event loop; after every wait a start
// re-checks that no stop came and that its child is still the one held.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/services/engine_process_control.h"
#include "app/engine_link/engine_child.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/engine_environment.h"
#include "app/engine_link/engine_output.h"
#include "app/engine_link/engine_process_state.h"
#include "app/engine_link/one_shot.h"
#include "base/secret.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class CorvaneClient;
class EngineCrashBookkeeper;
class EnginePortProbe;
class EngineProcessKiller;
class EngineShutdownSender;
class LoggingService;

struct EngineInstallPaths {
  // engine/corvane beside the program.
  std::filesystem::path installedExecutable;
  // The build tree's engine, for a source build.
  std::filesystem::path developmentExecutable;
  std::string executableName = "corvane";
};

struct EngineProcessOptions {
  std::optional<bool> autoLaunchOverride;
  // Stop the child by signals and waiting; the default on Linux.
  std::optional<bool> directKillOverride;
  bool autoLaunchBuildFlag = true;
  bool dogfoodBuild = false;
  EngineInstallPaths paths;
  // The port an engine of an earlier run may hold.
  int stalePort = kDefaultEnginePort;
  // The built environment of the child (a failure is the "env_load" stage).
  std::function<Outcome<EngineEnvironment>()> buildEnvironment;
  // The app's own environment the child inherits.
  std::function<EnvironmentEntries()> inheritedEnvironment = currentProcessEnvironment;
  // The app's own link token, for an engine started by someone else.
  std::function<std::optional<base::Secret>()> externalLinkToken;
  // A free loopback port, or the error.
  std::function<std::variant<int, std::string>()> pickPort;
  // The app's state container is being torn down.
  std::function<bool()> tearingDown = [] { return false; };
  // The open engine link, if any.
  std::function<CorvaneClient*()> link = [] { return static_cast<CorvaneClient*>(nullptr); };
};

struct EngineProcessServices {
  EngineClock& clock;
  EngineChildLauncher& launcher;
  EnginePortProbe& probe;
  EngineShutdownSender& shutdownSender;
  EngineProcessKiller& killer;
  EngineCrashBookkeeper& bookkeeper;
  LoggingService& logging;
};

class EngineProcess final : public EngineProcessControl {
 public:
  static constexpr int kMaxRestarts = 5;
  static constexpr std::chrono::milliseconds kRestartDelay{3000};
  static constexpr std::chrono::milliseconds kReadyDeadline{30000};
  static constexpr std::chrono::milliseconds kReadyRetry{500};
  static constexpr std::chrono::milliseconds kGracefulExit{5000};

  EngineProcess(EngineProcessServices services, EngineProcessOptions options);
  ~EngineProcess() override;
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  QCoro::Task<Outcome<Unit>> ensureRunning() override;
  QCoro::Task<Outcome<Unit>> start();
  QCoro::Task<Outcome<Unit>> shutdown() override;
  void dispose();
  QCoro::Task<Outcome<Unit>> cleanUpStaleEngine();

  const EngineProcessState& state() const { return state_; }
  uiruntime::ListenerId listenState(std::function<void(const EngineProcessState&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void cancelStateListener(uiruntime::ListenerId id) { listeners_.remove(id); }
  // The token of the engine the link talks to.
  std::optional<base::Secret> linkToken() const;
  bool restartPending() const { return restart_timer_.pending(); }
  // The module starts the engine itself (else one runs outside it).
  bool launchesEngine() const { return autoLaunch(); }

 private:
  struct Spawned;
  void setState(EngineProcessStatus status, std::optional<std::string> message = std::nullopt,
                std::optional<std::int64_t> pid = std::nullopt, std::optional<std::int64_t> restartCount = std::nullopt,
                std::optional<std::int64_t> wsPort = std::nullopt, bool keepMessage = false);
  bool autoLaunch() const;
  bool directKill() const;
  std::variant<EngineLaunchSpec, std::string> resolveLaunchSpec() const;
  QCoro::Task<EngineChildLauncher::Started> spawn(const EngineLaunchSpec& spec, EnvironmentEntries environment,
                                                  std::shared_ptr<Spawned> spawned);
  QCoro::Task<Outcome<Unit>> waitForReady(std::shared_ptr<EngineChild> child, int port);
  void onOutputLine(std::string_view stream, const std::string& line, bool fromStderr, std::ofstream* tee);
  void onProcessExit(const std::shared_ptr<EngineChild>& child, std::int64_t code);
  void scheduleRestart();
  QCoro::Task<bool> stopOwnedProcess(std::shared_ptr<EngineChild> child, std::shared_ptr<Spawned> spawned);
  QCoro::Task<std::optional<std::int64_t>> waitForExit(std::shared_ptr<Spawned> spawned,
                                                       std::chrono::milliseconds limit);
  QCoro::Task<Outcome<Unit>> sendShutdownCommand();
  void runBookkeeping(QCoro::Task<Outcome<Unit>> task);
  void bookkeepingResult(const Outcome<Unit>& result);
  bool stillCurrent(std::uint64_t startGeneration, std::uint64_t stopGeneration) const;

  EngineProcessServices services_;
  EngineProcessOptions options_;
  EngineProcessState state_;
  uiruntime::Listeners<EngineProcessState> listeners_;
  std::shared_ptr<EngineChild> child_;
  std::shared_ptr<Spawned> spawned_;
  bool stop_requested_ = false;
  bool shutdown_started_ = false;
  bool native_dependency_reported_ = false;
  bool disposed_ = false;
  int ws_port_ = kDefaultEnginePort;
  std::optional<base::Secret> link_token_;
  TimerHandle restart_timer_;
  // Raised by every start and every stop request; a start that finds either
  // changed after a wait has lost to newer work.
  std::uint64_t start_generation_ = 0;
  std::uint64_t stop_generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A loopback port the system had free a moment ago.
std::variant<int, std::string> pickEphemeralPort();

// The executables of this install: engine/corvane beside `programFolder`,
// and, for a program run from the build tree it was built in (runner/ of
// the build folder), the engine built beside it there: corvane/corvane of
// that build folder. Neither depends on the folder the program is started
// from.
EngineInstallPaths engineInstallPaths(const std::filesystem::path& programFolder);

}  // namespace app
