#pragma once
// The home screen's system check card over the onboarding health check:
// when it shows, its parts (title row and status headers, the duplicate
// macro names among them), its buttons and what they do. A check that
// comes out all clear after the card last showed something keeps it up a
// moment with "Everything is working fine" before it goes.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/targets/system_check/system_check_page_model.h"
#include "app/targets/system_check/system_check_rules.h"

namespace app {

class DetachedTasks;
class OnboardingHealthCheck;
class Scheduler;

// The card's own rule: with the presentation hidden, a finished check that
// found failures or macros sharing a name; offline or onboarding, also
// before any check finished and while one runs.
bool healthCardShouldShow(const OnboardingHealthState& state);
// A finished check found neither failures nor macros sharing a name.
bool healthCardAllClear(const OnboardingHealthState& state);

// The buttons, shown while no check runs: "Review macros" where macros
// share a name; "Run check" (primary) before any check finished, "Run
// check again" (secondary) after one that found failures, else none.
struct HealthCardButtons {
  bool reviewMacros = false;
  std::string runLabel;
  bool runPrimary = false;
};
HealthCardButtons healthCardButtons(const OnboardingHealthState& state);

struct OnboardingHealthCardDeps {
  OnboardingHealthCheck& check;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  // The main window goes to the route; none: it stays.
  std::function<void(std::string_view route)> goTo{};
  // The speech engine's link is connected (told through
  // `engineReadinessChanged`): the first frame's check waits for it,
  // bounded, as the tours' does, or the engine's check would fail while
  // the engine child still connects.
  std::function<bool()> engineReady = [] { return true; };
};

class OnboardingHealthCard final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  // The title row's and status headers' parts (SystemCheckCardModel).
  Q_PROPERTY(QObject* parts READ parts CONSTANT)
  Q_PROPERTY(bool reviewMacros READ reviewMacros NOTIFY changed)
  // Empty: no run button.
  Q_PROPERTY(QString runLabel READ runLabel NOTIFY changed)
  Q_PROPERTY(bool runPrimary READ runPrimary NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kAllClearMoment{2000};
  static constexpr std::chrono::milliseconds kEngineWaitBound{20000};

  explicit OnboardingHealthCard(OnboardingHealthCardDeps deps);
  ~OnboardingHealthCard() override;

  bool shown() const { return shown_; }
  QObject* parts() { return &parts_; }
  bool reviewMacros() const { return buttons_.reviewMacros; }
  QString runLabel() const { return QString::fromStdString(buttons_.runLabel); }
  bool runPrimary() const { return buttons_.runPrimary; }

  // "Run check" and "Run check again".
  Q_INVOKABLE void runCheck();
  // "Review macros": the first macro of the first group sharing a name.
  Q_INVOKABLE void openDuplicates();
  // After the card's first frame: a check starts where the presentation
  // is not hidden and none has run or runs, once the engine's link is up
  // or past the wait's bound. Once per card.
  Q_INVOKABLE void firstFrameShown();
  // The engine link's state changed.
  void engineReadinessChanged();
  // The health check's state changed.
  void refresh();

 signals:
  void changed();

 private:
  void publish();
  // The first frame's check, where it is still due.
  void runFirstCheck();

  OnboardingHealthCardDeps deps_;
  SystemCheckCardModel parts_;
  HealthCardButtons buttons_;
  bool shown_ = false;
  bool moment_ = false;
  // The last state the card drew was one it shows by its rule.
  bool drewFinding_ = false;
  int momentGeneration_ = 0;
  bool firstFrameSeen_ = false;
  bool firstCheckWaiting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
