#pragma once
// The serial dictation work queue: commit handling, turn reconciles, Tab
// navigation and the field edits of Flow and contextual edit run one job at
// a time, in the order they were queued, so that no two edits of the
// focused field interleave. Jobs that carry dictated text are counted; the
// session's stop waits for that count to reach zero. The queue also keeps
// the short history of speech activity that tells the background post-edit
// service a burst of dictation is going on.
//
// Tab navigation waits for a pause in speech: words spoken a moment ago
// may still be on their way from the engine, and once they arrive they are
// queued ahead of whatever is handed in after them.
//
// Everything runs on the UI thread. A job's failure reaches its own caller
// and never stops the jobs behind it. The queue outlives every job queued
// on it (its owner is the dictation controller, which lives for the run).
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/time/fifo_turn.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class Scheduler;

class DareduzivWorkQueue {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A finished dictation job shadows speech activity for this long: the
  // level the engine reports right after an injection is its echo.
  static constexpr std::chrono::milliseconds kActivityShadow{150};
  // Activity further apart than this starts a new burst.
  static constexpr std::chrono::milliseconds kBurstGap{400};
  // A burst is over once its latest activity is this old.
  static constexpr std::chrono::milliseconds kBurstWindow{2000};
  static constexpr int kBurstThreshold = 4;
  // A burst whose latest activity is at least this old has paused.
  static constexpr std::chrono::milliseconds kSpeechSettle{150};
  // The longest wait for a pause in speech, and the step between checks.
  static constexpr std::chrono::milliseconds kSpeechPauseLimit{2000};
  static constexpr std::chrono::milliseconds kSpeechPauseStep{100};

  explicit DareduzivWorkQueue(Clock clock = [] { return std::chrono::steady_clock::now(); });
  DareduzivWorkQueue(const DareduzivWorkQueue&) = delete;
  DareduzivWorkQueue& operator=(const DareduzivWorkQueue&) = delete;

  // Runs `job` after every job queued before it; the task completes with the
  // job's result or rethrows its failure. `carriesDareduziv` counts the job
  // among the pending dictation jobs until it ends.
  template <class T>
  QCoro::Task<T> enqueue(std::function<QCoro::Task<T>()> job, bool carriesDareduziv = false);

  std::size_t pendingJobs() const { return pending_; }
  std::size_t pendingDareduzivJobs() const { return pendingDareduziv_; }
  // When the pending dictation count last returned to zero.
  std::optional<std::chrono::steady_clock::time_point> lastDareduzivDrain() const { return lastDrain_; }
  // When a job was last handed in or ended.
  std::optional<std::chrono::steady_clock::time_point> lastJobAt() const { return lastJobAt_; }

  // Counts one loud level of an active session as speech activity, unless a
  // dictation job ended a moment ago.
  void noteSpeechActivity();
  // More than four counted activities, the latest under 2 s ago.
  bool isBurstActive() const;
  // A burst whose latest activity is at least 150 ms old: the user has just
  // stopped, and words may still be on their way.
  bool isSpeechPending() const;
  // Forgets the burst (a navigation request handled; dictation drained).
  void endSpeechBurst();

  // While speech is pending, completes once a dictation job is handed in,
  // the burst has ended or faded, or at 2 s, checking at least every
  // 100 ms; at once otherwise. Never fails.
  QCoro::Task<> waitForSpeechPause(Scheduler& scheduler);
  // Completes once no dictation job is pending (at once when none is), or
  // at the limit. Never fails.
  QCoro::Task<> waitForDareduzivDrained(Scheduler& scheduler, std::chrono::milliseconds limit);

 private:
  void beginJob(bool carriesDareduziv);
  // Ends the running job's turn and hands it to the next waiting job.
  void endJob(bool carriesDareduziv);

  Clock clock_;
  std::size_t pending_ = 0;
  std::size_t pendingDareduziv_ = 0;
  FifoTurn turn_;
  std::optional<std::chrono::steady_clock::time_point> lastDrain_;
  std::optional<std::chrono::steady_clock::time_point> lastJobAt_;
  int burstCount_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastActivity_;
  // One event per dictation job handed in, and per return of the pending
  // dictation count to zero.
  uiruntime::Listeners<> queued_;
  uiruntime::Listeners<> drained_;
};

template <class T>
QCoro::Task<T> DareduzivWorkQueue::enqueue(std::function<QCoro::Task<T>()> job, bool carriesDareduziv) {
  beginJob(carriesDareduziv);
  co_await turn_.enter();
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await job();
    } catch (...) {
      error = std::current_exception();
    }
    endJob(carriesDareduziv);
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> result;
    try {
      result.emplace(co_await job());
    } catch (...) {
      error = std::current_exception();
    }
    endJob(carriesDareduziv);
    if (error) std::rethrow_exception(error);
    co_return std::move(*result);
  }
}

}  // namespace app
