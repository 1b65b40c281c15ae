#pragma once
// Watches whether the dictation still has its target field: the focused
// element is read and classified 250 ms after each focus change the
// desktop program reports (a later change restarts the wait) and every
// 2 s while no such wait is pending; the listener hears only changes of
// the classification. While the guard refuses (a dictation job is
// pending), an evaluation is put off by another 250 ms, at most four times
// in a row. Evaluations never overlap: a trigger during one runs one more
// afterwards when that one heard a change. An exception while reading,
// classifying or in the listener is logged and leaves everything as it
// was.
//
// Everything runs on the UI thread; timers and tasks check that the
// watcher is still there and still in the same run.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/engine_link/engine_clock.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/focused_text_records.h"

namespace app {

struct FocusWatcherDeps {
  // The focused element; none when nothing is focused or the read failed.
  std::function<QCoro::Task<std::optional<FocusedSelectionInfo>>()> readFocus;
  // Subscribes to the focus changes; gives the unsubscription.
  std::function<std::function<void()>(std::function<void()>)> listenFocusChanges;
  // The desktop program's focus reports on or off (counted by its owner).
  std::function<QCoro::Task<>(bool)> setNativeWatch;
  EngineClock& clock;
  DetachedTasks& detached;
  AppLogger& logger;
};

class FocusWatcher {
 public:
  static constexpr std::chrono::milliseconds kDebounce{250};
  static constexpr std::chrono::milliseconds kPollInterval{2000};
  static constexpr int kMaxDeferrals = 4;
  using Classify = std::function<bool(const std::optional<FocusedSelectionInfo>&)>;
  using OnChange = std::function<QCoro::Task<>(bool)>;

  explicit FocusWatcher(FocusWatcherDeps deps);
  ~FocusWatcher();
  FocusWatcher(const FocusWatcher&) = delete;
  FocusWatcher& operator=(const FocusWatcher&) = delete;

  // Stops a previous run first. `classify` none: the default.
  void start(bool initialValue, Classify classify, OnChange onChange, std::function<bool()> mayEvaluate);
  void stop();
  void scheduleEvaluation();
  QCoro::Task<> evaluate();

  bool running() const { return static_cast<bool>(onChange_); }
  bool lastValue() const { return lastValue_; }
  bool evaluationPending() const { return debounce_.pending(); }

 private:
  void armPoll();

  FocusWatcherDeps deps_;
  TaggedLogger log_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Changes with each start and stop: what an older run left behind does
  // nothing.
  std::int64_t run_ = 0;
  Classify classify_;
  OnChange onChange_;
  std::function<bool()> mayEvaluate_;
  bool lastValue_ = true;
  int retryCount_ = 0;
  bool evaluating_ = false;
  bool rerunRequested_ = false;
  TimerHandle debounce_;
  TimerHandle poll_;
  std::function<void()> unsubscribe_;
};

}  // namespace app
