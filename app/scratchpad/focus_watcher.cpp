#include "app/scratchpad/focus_watcher.h"

#include <exception>
#include <utility>

#include "app/scratchpad/focus_target.h"

namespace app {

FocusWatcher::FocusWatcher(FocusWatcherDeps deps) : deps_(std::move(deps)), log_(deps_.logger, "FocusWatcher") {}

FocusWatcher::~FocusWatcher() {
  stop();
  *alive_ = false;
}

void FocusWatcher::start(bool initialValue, Classify classify, OnChange onChange, std::function<bool()> mayEvaluate) {
  stop();
  ++run_;
  classify_ = classify ? std::move(classify) : Classify(defaultFocusClassify);
  onChange_ = std::move(onChange);
  mayEvaluate_ = std::move(mayEvaluate);
  lastValue_ = initialValue;
  retryCount_ = 0;
  unsubscribe_ = deps_.listenFocusChanges([this, alive = alive_, run = run_] {
    if (!*alive || run != run_) return;
    retryCount_ = 0;
    scheduleEvaluation();
  });
  deps_.detached.spawn([native = deps_.setNativeWatch] { return native(true); });
  armPoll();
  scheduleEvaluation();
}

void FocusWatcher::stop() {
  if (!onChange_) return;
  ++run_;
  debounce_.cancel();
  poll_.cancel();
  if (unsubscribe_) std::exchange(unsubscribe_, nullptr)();
  onChange_ = nullptr;
  mayEvaluate_ = nullptr;
  rerunRequested_ = false;
  deps_.detached.spawn([native = deps_.setNativeWatch] { return native(false); });
}

void FocusWatcher::armPoll() {
  poll_ = deps_.clock.after(kPollInterval, [this, alive = alive_, run = run_] {
    if (!*alive || run != run_) return;
    armPoll();
    if (!debounce_.pending()) deps_.detached.spawn([this] { return evaluate(); });
  });
}

void FocusWatcher::scheduleEvaluation() {
  if (!onChange_) return;
  debounce_.cancel();
  debounce_ = deps_.clock.after(kDebounce, [this, alive = alive_, run = run_] {
    if (!*alive || run != run_) return;
    debounce_.cancel();
    deps_.detached.spawn([this] { return evaluate(); });
  });
}

QCoro::Task<> FocusWatcher::evaluate() {
  if (!onChange_) co_return;
  if (evaluating_) {
    rerunRequested_ = true;
    co_return;
  }
  if (mayEvaluate_ && !mayEvaluate_()) {
    if (retryCount_++ < kMaxDeferrals) scheduleEvaluation();
    co_return;
  }
  retryCount_ = 0;
  auto alive = alive_;
  const std::int64_t run = run_;
  evaluating_ = true;
  bool unchanged = false;
  try {
    const std::optional<FocusedSelectionInfo> element = co_await deps_.readFocus();
    if (*alive && run == run_) {
      const bool value = classify_(element);
      unchanged = value == lastValue_;
      if (!unchanged) {
        lastValue_ = value;
        OnChange listener = onChange_;
        co_await listener(value);
      }
    }
  } catch (...) {
    if (*alive) log_.warning("Focus reading or its handler threw \u2014 scratchpad left as it was", std::nullopt,
                             std::current_exception());
  }
  if (!*alive) co_return;
  evaluating_ = false;
  // An evaluation that found what was known ends here; a trigger that came
  // meanwhile waits for an evaluation that hears a change.
  if (unchanged) co_return;
  if (rerunRequested_) {
    rerunRequested_ = false;
    co_await evaluate();
  }
}

}  // namespace app
