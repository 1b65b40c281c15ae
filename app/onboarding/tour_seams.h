#pragma once
// What the tour controller needs of the rest of the app, each behind an
// interface of its own: the dictation session, the in-app practice
// surface, the onboarding health check and the two small side tasks. The
// null forms stand in until their owners exist; each logs what it was asked.
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/enums/session_enums.h"

namespace app {

class LoggingService;

// The dictation session as the tours see it.
class TourDictation {
 public:
  virtual ~TourDictation() = default;
  virtual DareduzivStatus status() const = 0;
  // The running session dictates into the in-app practice field.
  virtual bool dictatesIntoPractice() const = 0;
  // The running session is the tour's practice from now on: it dictates
  // into the practice, so its end keeps it out of the history.
  virtual void takeAsPractice() = 0;
  // The trigger the running session was started with, as the session
  // tracker recorded it.
  virtual std::optional<std::string> sessionTrigger() const = 0;
  virtual QCoro::Task<Outcome<Unit>> start(std::string trigger) = 0;
  // Ends the session and saves it.
  virtual QCoro::Task<Outcome<Unit>> stop(std::string trigger) = 0;
  // Ends the session; nothing is saved.
  virtual QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string reason) = 0;
};

// The practice surface of the main window: the in-app text target, the
// text carried between practice steps and the demo macro the EHR tour
// lends the dictation's macro list.
class TourPracticeSurface {
 public:
  virtual ~TourPracticeSurface() = default;
  virtual void setInAppTargetEnabled(bool enabled) = 0;
  virtual void clearInAppTargetCallbacks() = 0;
  virtual void resetPracticeText() = 0;
  virtual void publishDemoMacro(bool shown) = 0;
};

// One result of the onboarding health check.
struct TourHealthResult {
  std::string id{};
  bool passed = false;
  std::string advice{};
};

struct TourHealthView {
  bool running = false;
  bool hasRun = false;
  bool passed = false;
  std::vector<TourHealthResult> results{};
  // The advice when no failing result names a cause.
  std::string fallbackAdvice{};
};

class TourHealthCheck {
 public:
  virtual ~TourHealthCheck() = default;
  // The last completed check was good.
  virtual bool lastGood() const = 0;
  // Starts a check; its progress comes back through the controller's
  // healthChanged.
  virtual void run() = 0;
};

class TourSideTasks {
 public:
  virtual ~TourSideTasks() = default;
  virtual QCoro::Task<Outcome<Unit>> hideOverlayPill() = 0;
  // Forgets the chosen microphone, so the default one is used.
  virtual QCoro::Task<Outcome<Unit>> clearMicPreference() = 0;
};

// Null forms: no dictation runs and none starts, the surface and the side
// tasks do nothing, the health check is always good and never runs.
class NullTourDictation final : public TourDictation {
 public:
  explicit NullTourDictation(LoggingService& logging) : logging_(logging) {}
  DareduzivStatus status() const override { return DareduzivStatus::idle; }
  bool dictatesIntoPractice() const override { return false; }
  void takeAsPractice() override {}
  std::optional<std::string> sessionTrigger() const override { return std::nullopt; }
  QCoro::Task<Outcome<Unit>> start(std::string trigger) override;
  QCoro::Task<Outcome<Unit>> stop(std::string trigger) override;
  QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string reason) override;

 private:
  LoggingService& logging_;
};

class NullTourPracticeSurface final : public TourPracticeSurface {
 public:
  explicit NullTourPracticeSurface(LoggingService& logging) : logging_(logging) {}
  void setInAppTargetEnabled(bool enabled) override;
  void clearInAppTargetCallbacks() override {}
  void resetPracticeText() override {}
  void publishDemoMacro(bool shown) override;

 private:
  LoggingService& logging_;
};

class NullTourHealthCheck final : public TourHealthCheck {
 public:
  explicit NullTourHealthCheck(LoggingService& logging) : logging_(logging) {}
  bool lastGood() const override { return true; }
  void run() override;

 private:
  LoggingService& logging_;
};

class NullTourSideTasks final : public TourSideTasks {
 public:
  explicit NullTourSideTasks(LoggingService& logging) : logging_(logging) {}
  QCoro::Task<Outcome<Unit>> hideOverlayPill() override;
  QCoro::Task<Outcome<Unit>> clearMicPreference() override;

 private:
  LoggingService& logging_;
};

}  // namespace app
