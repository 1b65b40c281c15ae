#pragma once
// The two readings of the user's rest the relaunch decision takes, each
// behind its own source so that a run can answer them in place of the
// desktop (a test-mode run scripts them): how long the user's input has
// rested, and how long ago the last dictation ended.
#include <functional>
#include <optional>

#include "app/store/records/time_point.h"

namespace app {

class IdleTimeSource {
 public:
  virtual ~IdleTimeSource() = default;
  // Time since the user's last keyboard or pointer input (0 where the
  // platform cannot tell).
  virtual Duration idleTime() = 0;
};

class LastDictationTimeSource {
 public:
  virtual ~LastDictationTimeSource() = default;
  // A dictation ended at `now`.
  virtual void dictationEnded(TimePoint now) = 0;
  // Read at `now` while a dictation runs (`dictating`) or not: none while
  // one runs.
  virtual std::optional<Duration> sinceLastDictation(bool dictating, TimePoint now) = 0;
};

// The desktop's idle time as the window hooks read it.
class HookIdleTime final : public IdleTimeSource {
 public:
  explicit HookIdleTime(std::function<Duration()> inputIdle) : input_idle_(std::move(inputIdle)) {}
  Duration idleTime() override { return input_idle_ ? input_idle_() : Duration(); }

 private:
  std::function<Duration()> input_idle_;
};

// The quiet since the last dictation ended; before any, since `start` (the
// scheduler's), and after a reading during one, since the next reading.
class DictationQuietClock final : public LastDictationTimeSource {
 public:
  explicit DictationQuietClock(TimePoint start) : quiet_since_(start) {}
  void dictationEnded(TimePoint now) override { quiet_since_ = now; }
  std::optional<Duration> sinceLastDictation(bool dictating, TimePoint now) override {
    if (dictating) {
      quiet_since_.reset();
      return std::nullopt;
    }
    if (!quiet_since_) quiet_since_ = now;
    return Duration::microseconds(now.microsecondsSinceEpoch() - quiet_since_->microsecondsSinceEpoch());
  }

 private:
  std::optional<TimePoint> quiet_since_;
};

}  // namespace app
