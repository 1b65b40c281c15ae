#pragma once
// The onboarding health check: a short, automatic form of the system
// check's connection step (network, speech engine, speech socket, support
// logging) that keeps only what failed, plus the macros that share a
// spoken trigger. Tours start only when it passed; the home screen's card
// shows it. A run has no time limit of its own: each probe applies its
// own.
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/macros/macro_library.h"
#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/system_check_records.h"
#include "app/targets/system_check/system_check_rules.h"

namespace app {

class DetachedTasks;
class LoggingService;
class Scheduler;
class SystemCheckSeams;

// The onboarding checks that exist and need no note field, one after the
// other, each with its own time limit, on the local profile and the
// connection group.
QCoro::Task<List<DiagnosticCheckResult>> runOnboardingProbes(SystemCheckSeams& seams);

// "Checked today at 9:41 AM", "Checked yesterday at 12:05 AM", "Checked Mar
// 7 at 3:00 PM": days counted between the local calendar dates.
std::string checkedAtLine(const QDateTime& finished, const QDateTime& now);

struct OnboardingHealthSources {
  std::function<QCoro::Task<List<DiagnosticCheckResult>>()> runProbes{};
  std::function<ConnectivityStatus()> connectivity = [] { return ConnectivityStatus::unknown; };
  // The automatic tour choice is the welcome tour.
  std::function<bool()> welcomeTourPending = [] { return false; };
  // The user's macros; none while the list is loading.
  std::function<std::optional<std::vector<Macro>>()> macros = [] { return std::optional<std::vector<Macro>>(); };
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

class OnboardingHealthCheck {
 public:
  static constexpr const char* kLogTag = "OnboardingHealthCheck";

  // The initial presentation from the connectivity and the welcome tour.
  OnboardingHealthCheck(OnboardingHealthSources sources, DetachedTasks& tasks, LoggingService& logging);
  ~OnboardingHealthCheck();
  OnboardingHealthCheck(const OnboardingHealthCheck&) = delete;
  OnboardingHealthCheck& operator=(const OnboardingHealthCheck&) = delete;

  const OnboardingHealthState& state() const { return state_; }
  void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // Completes when the check has finished, or was superseded; never throws.
  QCoro::Task<> run();
  bool passed() const { return healthCheckPassed(state_); }
  // A tour may start without a fresh check.
  bool readyWithoutCheck() const { return onboardingHealthGood(state_, sources_.connectivity()); }

  void onConnectivityChanged(ConnectivityStatus status);
  void onWelcomeChoiceChanged();
  void onMacrosChanged();

  std::optional<QDateTime> lastCheckedAt() const { return state_.lastCheckedAt; }
  // The clock the check stamps its end with.
  QDateTime now() const { return sources_.now(); }
  // The groups with their macros ("Review macros" opens the first one's).
  const std::vector<DuplicateMacroGroup>& duplicateGroups() const { return groups_; }
  int runGeneration() const { return runGeneration_; }

 private:
  static QCoro::Task<> runOn(OnboardingHealthCheck* self, std::shared_ptr<bool> alive);
  SystemCheckPresentation welcomePresentation() const;
  void setGroups(std::vector<DuplicateMacroGroup> groups);
  void finish(List<DiagnosticCheckResult> failures);
  void publish(OnboardingHealthState next);

  OnboardingHealthSources sources_;
  DetachedTasks& tasks_;
  LoggingService& logging_;
  OnboardingHealthState state_;
  std::function<void()> listener_;
  ConnectivityStatus connectivity_;
  std::vector<DuplicateMacroGroup> groups_;
  int runGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
