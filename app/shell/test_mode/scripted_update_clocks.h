#pragma once
// The relaunch decision's two readings of the user's rest as a test-mode
// run answers them: a duration the test-automation server scripts, or,
// while none is, the real source's. Everything else goes to the real
// source, which is looked up at each call (none before the update client
// exists: no idle time, no quiet).
#include <functional>
#include <optional>

#include "app/updates/relaunch_clocks.h"

namespace app {

class ScriptedIdleClock final : public IdleTimeSource {
 public:
  explicit ScriptedIdleClock(std::function<IdleTimeSource*()> real) : real_(std::move(real)) {}

  void script(std::optional<Duration> idle) { scripted_ = idle; }
  const std::optional<Duration>& scripted() const { return scripted_; }

  Duration idleTime() override {
    if (scripted_) return *scripted_;
    IdleTimeSource* real = real_();
    return real != nullptr ? real->idleTime() : Duration();
  }

 private:
  std::function<IdleTimeSource*()> real_;
  std::optional<Duration> scripted_;
};

class ScriptedNoDareduzivClock final : public LastDictationTimeSource {
 public:
  explicit ScriptedNoDareduzivClock(std::function<LastDictationTimeSource*()> real) : real_(std::move(real)) {}

  void script(std::optional<Duration> quiet) { scripted_ = quiet; }
  const std::optional<Duration>& scripted() const { return scripted_; }

  void dictationEnded(TimePoint now) override {
    if (LastDictationTimeSource* real = real_()) real->dictationEnded(now);
  }
  // The real source still follows the dictation while a duration is
  // scripted, so that it answers in step once the script is lifted.
  std::optional<Duration> sinceLastDictation(bool dictating, TimePoint now) override {
    LastDictationTimeSource* real = real_();
    const std::optional<Duration> measured =
        real != nullptr ? real->sinceLastDictation(dictating, now) : std::optional<Duration>();
    return scripted_ ? scripted_ : measured;
  }

 private:
  std::function<LastDictationTimeSource*()> real_;
  std::optional<Duration> scripted_;
};

// The scripted sources of a test-mode run, in place for the app's
// lifetime.
struct TestModeUpdateClocks {
  explicit TestModeUpdateClocks(std::function<IdleTimeSource*()> realIdle,
                                std::function<LastDictationTimeSource*()> realQuiet)
      : idle(std::move(realIdle)), noDareduziv(std::move(realQuiet)) {}
  ScriptedIdleClock idle;
  ScriptedNoDareduzivClock noDareduziv;
};

}  // namespace app
