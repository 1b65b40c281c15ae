#pragma once
// The system check as the program builds it for the signed-in user: the run
// configuration and the run controller over the app's own services. The
// connection step reads the connectivity status, asks the engine through
// the engine link's port probe (which answers from the connected link, so
// a check never opens a second client to the engine), upgrades the speech
// socket once, and reads the audio settings and the logging; the field
// step works on the focused field through the app-wide text automation and
// the voice commands' deletion. The remote-session link, the MEDITECH
// bridges, the dictation target and the bridges' diagnostic frames are the
// program's EHR targets; where a program has none, the null forms below
// answer "not present", "not connected" and "none", and say so once in the
// log.
#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_process_state.h"
#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/system_check_records.h"
#include "app/targets/system_check/connection_probes.h"
#include "app/targets/system_check/field_probe_kit.h"
#include "app/targets/system_check/field_probes.h"
#include "app/targets/system_check/speech_socket_probe.h"
#include "app/targets/system_check/system_check_controller.h"
#include "app/targets/system_check/system_check_service.h"

namespace app {

class AudioSettings;
class DareduzivEventService;
class DetachedTasks;
class DiagnosticsRouteActive;
class EhrTargetWorld;
class EngineClock;
class EnginePortProbe;
class LoggingService;
class Scheduler;
class TextAutomation;
class TextDeletion;
class UuidSource;

// What the program hands the system check from outside the dictation
// world; each piece left out reads as absent.
struct SystemCheckProgram {
  // none: unknown (the network check passes).
  std::function<ConnectivityStatus()> connectivity = {};
  // The engine link's probe; none: no engine answers.
  EnginePortProbe* enginePort = nullptr;
  // none: the engine process's state is not known.
  std::function<EngineProcessState()> engineState = {};
  // The speech socket's address; none: the speech socket check fails.
  std::function<std::string()> speechSocketAddress = {};
  // The prober the speech socket check upgrades with; none: the program's
  // own over QSslSocket.
  SpeechSocketProber* speechSocket = nullptr;
  // Which version this installation should run; none: the null form,
  // which knows of no update.
  std::function<QCoro::Task<Outcome<UpdateProbeDecision>>()> resolveUpdate = {};
  std::function<std::string()> buildVersion = [] { return std::string("N/A"); };
  std::function<std::optional<std::string>()> packageVersion = [] { return std::optional<std::string>(); };
  // The foreground application's executable; none: never known.
  std::function<QCoro::Task<std::optional<std::string>>()> foregroundExecutable = {};
  // Where "DIAGNOSTIC_RUN" goes; none: the run is only logged.
  DareduzivEventService* events = nullptr;
  // The EHR targets (the remote-session link, both MEDITECH bridges, the
  // dictation target, the frame buffer); none: the absent forms.
  EhrTargetWorld* targets = nullptr;
};

// What the dictation world lends the check.
struct SystemCheckWorldDeps {
  const TextAutomation& automation;
  TextDeletion& deletion;
  AudioSettings& audio;
  LoggingService& logging;
  EngineClock& clock;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  UuidSource& uuids;
  SystemCheckProgram program;
};

// The remote-session link and both MEDITECH bridges of a program without
// EHR targets: never available, never connected, no control.
class AbsentSessionBridges final : public CitrixProbeChannel, public MeditechProbeBridge {
 public:
  explicit AbsentSessionBridges(LoggingService& logging) : logging_(logging) {}

  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<bool> connectWithRetry() override;
  QCoro::Task<bool> ping() override;
  std::optional<Text> serverVersion() override { return std::nullopt; }
  QCoro::Task<std::optional<Text>> currentControlId() override;
  bool connected() override;
  std::optional<std::int64_t> extensionVersion() override { return std::nullopt; }
  // Logged at the first ask only.
  void noteAbsent();

 private:
  LoggingService& logging_;
  bool noted_ = false;
};

// The controller's seams over the app's services.
class AppSystemCheckSeams final : public SystemCheckSeams {
 public:
  struct Parts {
    const TextAutomation& automation;
    LoggingService& logging;
    EngineClock& clock;
    Scheduler& scheduler;
    UuidSource& uuids;
    ConnectionProbeSources& sources;
    ConnectionProbes& connection;
    FieldProbeKit& kit;
    FieldProbes& field;
    FieldProbeWrites& writes;
    SystemCheckService& service;
    AbsentSessionBridges& bridges;
    // None: the absent bridges answer.
    EhrTargetWorld* targets = nullptr;
  };
  explicit AppSystemCheckSeams(Parts parts) : p_(parts) {}

  // The check page's route from now on; its end reads as closed.
  void followRoute(DiagnosticsRouteActive* route);

  bool pageOpen() override;
  QCoro::Task<DiagnosticAvailabilitySignals> detectSignals() override;
  QCoro::Task<> refreshRemoteAvailability() override;
  bool isRemoteConnected() override;
  QCoro::Task<> connectRemoteSession() override;
  QCoro::Task<> switchToLocalByPreference() override;
  void overrideForDiagnostics() override;
  void releaseDiagnosticsOverride() override;
  QCoro::Task<bool> saveFocusedWindow() override;
  QCoro::Task<bool> restoreFocusedWindow() override;
  QCoro::Task<bool> meditechControlPresent(DiagnosticProfile profile) override;
  std::vector<std::function<void()>> listenMeditechFocus(std::function<void(const MeditechFocusEvent&)>) override;
  QCoro::Task<DiagnosticCheckResult> runProbe(const DiagnosticCheckInfo& check, const std::string& runLabel,
                                              const DiagnosticRunConfig& config) override;
  QCoro::Task<std::optional<DiagnosticCheckResult>> removeFieldWrites() override;
  QCoro::Task<Outcome<DiagnosticFieldSurfaceSnapshot>> readFieldSurface() override;
  QCoro::Task<Outcome<DiagnosticAppHealthSnapshot>> readAppHealth() override;
  // The link's diagnostic frames; none without EHR targets.
  void beginDiagCapture() override;
  List<DiagnosticDiagFrame> endDiagCapture() override;
  void reportRun(const DiagnosticReport& report) override;
  void logNote(const std::string& message, bool warning) override;
  std::string newRunId() override;
  TimePoint now() override;
  std::chrono::steady_clock::time_point monotonicNow() override;
  Scheduler& scheduler() override { return p_.scheduler; }

 private:
  Parts p_;
  QPointer<DiagnosticsRouteActive> route_;
};

class SystemCheckWorld {
 public:
  explicit SystemCheckWorld(SystemCheckWorldDeps deps);
  ~SystemCheckWorld();
  SystemCheckWorld(const SystemCheckWorld&) = delete;
  SystemCheckWorld& operator=(const SystemCheckWorld&) = delete;

  SystemCheckController& controller() { return controller_; }
  SystemCheckConfigNotifier& config() { return config_; }
  // The probes over the app's services, for checks run outside the page
  // (the onboarding health check).
  SystemCheckSeams& seams() { return seams_; }
  // The controller watches while the route shows the check page, and its
  // state writes stop once it does not; given again, the new route
  // replaces the old. The page's first opening detects the profile.
  void followPageRoute(DiagnosticsRouteActive& route);

 private:
  static ConnectionProbeSources sourcesOf(SystemCheckWorldDeps& deps, SpeechSocketProber& prober,
                                          AbsentSessionBridges& bridges);
  void pageShown(bool shown);

  SystemCheckWorldDeps deps_;
  QtSpeechSocketProber prober_;
  AbsentSessionBridges bridges_;
  ConnectionProbeSources sources_;
  ConnectionProbes connection_;
  AutomationFieldProbeKit kit_;
  FieldProbeWrites writes_;
  FieldProbes field_;
  SystemCheckService service_;
  AppSystemCheckSeams seams_;
  SystemCheckConfigNotifier config_;
  SystemCheckController controller_;
  QMetaObject::Connection routeListener_;
  // The profile was detected at the page's first opening.
  bool profileSeeded_ = false;
};

}  // namespace app
