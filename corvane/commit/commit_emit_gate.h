#pragma once
// Keeps the engine's outgoing text in `emit_seq` order.
//
// Each commit goes through its own spellcheck and pre-inject work and may
// finish out of order; the gate lets number n through only once every lower
// number has been emitted, skipped or released. A stalled number would hold
// back every later one, so the session's watchdog skips the oldest un-emitted
// number when it has waited too long since its dispatch, or when too many
// numbers queue behind it.
//
// The gate and the watchdog run on the event loop only. The per-session
// sequence ledger (the counter and the per-number tables) is written by the
// commit producers on any thread and read on the loop.
// Log lines go to "corvane.commit_emit_gate".
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"

namespace corvane {

// Un-emitted commit depth, one observation per watchdog poll. Plain
// integers: no clock, no loop, no logging.
class CommitBacklogTally {
 public:
  CommitBacklogTally() = default;
  // A tally that reads as these figures, as a session's statistics report
  // them.
  CommitBacklogTally(std::int64_t samples_seen, std::int64_t deepest, double mean)
      : samples(samples_seen), max_depth(deepest), depth_sum_(mean * static_cast<double>(samples_seen)) {}

  std::int64_t samples = 0;
  std::int64_t max_depth = 0;

  // A negative depth counts as 0.
  void record(std::int64_t depth);
  // 0.0 without samples; quiet polls count, so the mean covers the session.
  double mean_depth() const;

  bool operator==(const CommitBacklogTally&) const = default;

 private:
  // A real number only so that a tally made from its figures keeps its mean;
  // recorded depths are whole numbers.
  double depth_sum_ = 0.0;
};

// What the session stop uses of a session's emit watchdog.
class EmitWatchdogView {
 public:
  virtual ~EmitWatchdogView() = default;
  // Cancels the polling and waits for it to end; commits still queued on
  // the gate are no longer skipped.
  virtual boost::asio::awaitable<void> stop() = 0;
  virtual CommitBacklogTally backlog() const = 0;
};

// Strict emission order. Loop only.
class OrderedEmitGate {
 public:
  OrderedEmitGate();

  std::int64_t last_emitted_seq() const { return last_emitted_seq_; }

  // Back to 0; waiters are not woken.
  void reset();

  // Returns when it is the turn of `seq`: true when `seq` is the next
  // number (emit, then commit it), false when the gate has already passed
  // it (it was skipped; do not commit it). Throws the cancellation error
  // when `token` is cancelled first; the gate is then unchanged.
  boost::asio::awaitable<bool> wait_turn(std::int64_t seq, base::CancelToken token = {});

  // `seq` was emitted: the gate moves up to it (never back) and every waiter
  // wakes.
  boost::asio::awaitable<void> commit(std::int64_t seq);
  // The watchdog's counterpart of commit for a stuck number.
  boost::asio::awaitable<void> force_skip(std::int64_t stuck_seq);

  // The holder of `seq` gave it up before its turn (it failed or was
  // cancelled): the gate steps over it as soon as it reaches it, so the
  // numbers behind it do not wait for the watchdog.
  void release(std::int64_t seq);

 private:
  void advance_to(std::int64_t seq);
  void step_over_released();
  void wake_all();

  std::int64_t last_emitted_seq_ = 0;
  std::set<std::int64_t> released_;
  // Set and replaced on every wake-up: a broadcast condition.
  base::AsyncEvent changed_;
};

// One session's sequence numbers and what the commit producers recorded
// about them. Thread-safe: the counter is atomic and the tables share one
// mutex, so the loop always reads one consistent entry.
class EmitSeqLedger {
 public:
  struct Dispatch {
    std::optional<std::u32string> input_text = {};
    std::optional<std::string> boundary_kind = {};  // wire value
    std::optional<double> dispatch_mono_s = {};
  };

  // The next number (the first is 1).
  std::int64_t next_seq();
  // The highest number given out so far.
  std::int64_t highest_dispatched() const { return counter_.load(); }

  // The direct commit's record of its number: text, boundary kind and
  // monotonic dispatch time. Numbers of other producers are not recorded.
  void record_dispatch(std::int64_t seq, std::u32string input_text, std::string boundary_kind,
                       double dispatch_mono_s);
  std::optional<double> dispatch_mono(std::int64_t seq) const;
  // Removes and returns the number's entries (empty ones when none).
  Dispatch take(std::int64_t seq);
  void erase(std::int64_t seq);
  // Numbers with entries still under way.
  std::size_t recorded_count() const;

 private:
  std::atomic<std::int64_t> counter_{0};
  mutable std::mutex mutex_;
  std::map<std::int64_t, Dispatch> dispatches_;
};

// A monotonic clock (seconds) and a timer on the event loop: the watchdog's
// polls and the commit path's time limits.
class LoopClock {
 public:
  virtual ~LoopClock() = default;
  virtual double monotonic_s() const = 0;
  // Throws the cancellation error when `token` is cancelled first.
  virtual boost::asio::awaitable<void> sleep(double seconds, base::CancelToken token) = 0;
};

// The steady clock and loop timers.
std::shared_ptr<LoopClock> steady_loop_clock();

inline constexpr std::string_view kStuckByGap = "stuck_by_gap";
inline constexpr std::string_view kStuckByTime = "stuck_by_time";

class EmitWatchdog final : public EmitWatchdogView, public std::enable_shared_from_this<EmitWatchdog> {
 public:
  struct Hooks {
    // The highest number dispatched so far in the session.
    std::function<std::int64_t()> highest_dispatched_seq;
    // The monotonic dispatch time of a number; absent when none is on
    // record (then only the gap rule can skip it).
    std::function<std::optional<double>(std::int64_t seq)> dispatch_mono;
    // Awaited once before each skip with (number, elapsed seconds, kind).
    std::function<boost::asio::awaitable<void>(std::int64_t seq, double elapsed_s, std::string kind)>
        on_emit_timeout;
  };
  struct Limits {
    double stuck_seconds = 10.0;
    std::int64_t max_gap = 5;
    double poll_seconds = 1.0;
  };

  EmitWatchdog(std::shared_ptr<OrderedEmitGate> gate, Hooks hooks, std::shared_ptr<LoopClock> clock,
               Limits limits);
  EmitWatchdog(std::shared_ptr<OrderedEmitGate> gate, Hooks hooks, std::shared_ptr<LoopClock> clock);
  ~EmitWatchdog() override;

  // Starts the poll task on `executor` unless one is running. The watchdog
  // must be owned by a shared_ptr: the task keeps it alive.
  void start(const boost::asio::any_io_executor& executor);
  // EmitWatchdogView.
  boost::asio::awaitable<void> stop() override;
  CommitBacklogTally backlog() const override { return backlog_; }
  // Cancels the poll at once, drained or not (engine shut-down).
  void halt();

  bool running() const;
  // Seconds since `seq` was dispatched; absent without a dispatch time.
  std::optional<double> seconds_since_dispatch(std::int64_t seq) const;

  // One poll, without the sleep. Exposed for the poll loop and its tests.
  boost::asio::awaitable<void> poll_once();

 private:
  boost::asio::awaitable<void> run(base::CancelToken token);

  std::shared_ptr<OrderedEmitGate> gate_;
  Hooks hooks_;
  std::shared_ptr<LoopClock> clock_;
  Limits limits_;
  base::TaskHandle task_;
  CommitBacklogTally backlog_;
};

// One session's ordering: its gate, its ledger and, once started, its
// watchdog. A commit keeps the bundle it was numbered under, so a stopped
// session's last commits leave in their own order after the next session
// installed a fresh one.
struct EmitSession {
  std::shared_ptr<OrderedEmitGate> gate = std::make_shared<OrderedEmitGate>();
  std::shared_ptr<EmitSeqLedger> ledger = std::make_shared<EmitSeqLedger>();
  std::shared_ptr<EmitWatchdog> watchdog = {};
};

}  // namespace corvane
