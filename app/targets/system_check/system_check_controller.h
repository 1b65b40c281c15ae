#pragma once
// The system check's two state holders: the run configuration (the
// profile the user tests, the one inferred from the bridges, the enabled
// check groups) and the run controller, which runs the connection step
// ("Check setup") and the field step ("Test dictation in my note"), builds
// and reports the run's report, and while the check page is open
// remembers the user's note field and follows MEDITECH focus. Every state
// write is guarded by the session gate: the controller is alive and the
// check page is the current route.
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/system_check_records.h"
#include "app/targets/system_check/system_check_texts.h"

namespace app {

class DetachedTasks;
class Scheduler;

// What the check asks of the rest of the app.
class SystemCheckSeams {
 public:
  virtual ~SystemCheckSeams() = default;
  // The check page is the current route; may throw.
  virtual bool pageOpen() = 0;
  virtual QCoro::Task<DiagnosticAvailabilitySignals> detectSignals() = 0;
  // The dictation target's side.
  virtual QCoro::Task<> refreshRemoteAvailability() = 0;
  virtual bool isRemoteConnected() = 0;
  virtual QCoro::Task<> connectRemoteSession() = 0;
  virtual QCoro::Task<> switchToLocalByPreference() = 0;
  virtual void overrideForDiagnostics() = 0;
  virtual void releaseDiagnosticsOverride() = 0;
  // The active datasource remembers, and brings back, the last window
  // outside the app.
  virtual QCoro::Task<bool> saveFocusedWindow() = 0;
  virtual QCoro::Task<bool> restoreFocusedWindow() = 0;
  virtual QCoro::Task<bool> meditechControlPresent(DiagnosticProfile profile) = 0;
  // Listens to the focus events of both MEDITECH bridges; each returned
  // function cancels one listener.
  virtual std::vector<std::function<void()>> listenMeditechFocus(std::function<void(const MeditechFocusEvent&)>) = 0;
  virtual QCoro::Task<DiagnosticCheckResult> runProbe(const DiagnosticCheckInfo& check, const std::string& runLabel,
                                                      const DiagnosticRunConfig& config) = 0;
  // Removes what the field step wrote; the attention result when it could
  // not.
  virtual QCoro::Task<std::optional<DiagnosticCheckResult>> removeFieldWrites() = 0;
  virtual QCoro::Task<Outcome<DiagnosticFieldSurfaceSnapshot>> readFieldSurface() = 0;
  virtual QCoro::Task<Outcome<DiagnosticAppHealthSnapshot>> readAppHealth() = 0;
  virtual void beginDiagCapture() = 0;
  virtual List<DiagnosticDiagFrame> endDiagCapture() = 0;
  virtual void reportRun(const DiagnosticReport& report) = 0;
  // Tag "Diagnostics"; at warning or at debug.
  virtual void logNote(const std::string& message, bool warning) = 0;
  // A new run id: the first 16 characters of a random UUID.
  virtual std::string newRunId() = 0;
  virtual TimePoint now() = 0;
  virtual std::chrono::steady_clock::time_point monotonicNow() = 0;
  virtual Scheduler& scheduler() = 0;
};

class SystemCheckController;

class SystemCheckConfigNotifier {
 public:
  // `tasks` runs what a choice starts and nobody awaits (the datasource's
  // move to the new profile).
  SystemCheckConfigNotifier(SystemCheckSeams& seams, DetachedTasks& tasks);
  ~SystemCheckConfigNotifier();
  SystemCheckConfigNotifier(const SystemCheckConfigNotifier&) = delete;
  SystemCheckConfigNotifier& operator=(const SystemCheckConfigNotifier&) = delete;

  // The profile of the bridges the availability signals show, both selected and
  // detected, with the connection group only.
  static DiagnosticRunConfig configFromSignals(const DiagnosticAvailabilitySignals& availability);

  const DiagnosticRunConfig& state() const { return state_; }
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }
  void bind(SystemCheckController* controller) { controller_ = controller; }

  void selectProfile(DiagnosticProfile profile);
  void toggleGroup(DiagnosticCheckGroup group, bool enabled);
  void selectConnectionOnly();
  void selectFullCheck();
  void setMeditechPresence(bool present);
  // The first inference; the user's choice, once made, is kept.
  QCoro::Task<> seedProfile();
  QCoro::Task<> resetToDetected();

 private:
  void set(DiagnosticRunConfig config);

  SystemCheckSeams& seams_;
  DetachedTasks& tasks_;
  SystemCheckController* controller_ = nullptr;
  DiagnosticRunConfig state_;
  std::function<void()> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SystemCheckController {
 public:
  static constexpr std::chrono::milliseconds kWatchPause{2000};
  static constexpr std::chrono::milliseconds kSurfaceReadGap{5000};

  SystemCheckController(SystemCheckSeams& seams, SystemCheckConfigNotifier& config, DetachedTasks& tasks);
  ~SystemCheckController();
  SystemCheckController(const SystemCheckController&) = delete;
  SystemCheckController& operator=(const SystemCheckController&) = delete;

  const DiagnosticRunState& state() const { return state_; }
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // One step in flight of either kind: a call while one runs waits for it
  // and starts nothing.
  QCoro::Task<> runConnectionCheck();
  QCoro::Task<> runFieldCheck();
  bool stepInFlight() const { return flight_ != nullptr; }
  void continueWithoutFocus();
  void reset();
  QCoro::Task<> applyProfile(DiagnosticProfile profile);
  QCoro::Task<> syncDatasourceToProfile(DiagnosticProfile profile);
  bool isSessionGateOpen();
  bool isAlive() const { return *alive_; }

  // The check page's route became current (true) or stopped being so.
  void onPageOpen(bool open);
  bool watching() const { return watching_; }
  void onMeditechFocusEvent(const MeditechFocusEvent& event);

 private:
  struct Flight;
  class FlightWait;

  QCoro::Task<> runStep(bool field);
  static QCoro::Task<> connectionStep(SystemCheckController* self, std::shared_ptr<bool> alive);
  static QCoro::Task<> fieldStep(SystemCheckController* self, std::shared_ptr<bool> alive);
  static QCoro::Task<std::vector<DiagnosticCheckResult>> runProbes(SystemCheckController* self,
                                                                   std::shared_ptr<bool> alive,
                                                                   const std::string& runLabel,
                                                                   DiagnosticRunConfig config, bool needsField);
  static QCoro::Task<> watchLoop(SystemCheckController* self, std::shared_ptr<bool> alive, std::uint64_t loop);
  static QCoro::Task<> rememberFocusedSurface(SystemCheckController* self, std::shared_ptr<bool> alive);
  void update(const std::function<void(DiagnosticRunStateFields&)>& change);
  void startWatching();
  void stopWatching();

  SystemCheckSeams& seams_;
  SystemCheckConfigNotifier& config_;
  DetachedTasks& tasks_;
  DiagnosticRunState state_;
  std::function<void()> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<Flight> flight_;
  std::optional<std::chrono::steady_clock::time_point> lastSurfaceRead_;
  bool watching_ = false;
  // The running watch loop's number; none while no loop is recorded.
  std::optional<std::uint64_t> watchLoop_;
  std::uint64_t watchLoops_ = 0;
  std::vector<std::function<void()>> focusSubscriptions_;
};

}  // namespace app
