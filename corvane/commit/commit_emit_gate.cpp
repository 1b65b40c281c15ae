/*
 * Holds the emission order of numbered commits and gets it moving again when one number stalls. A
 * producer takes a number from the ledger, waits on the gate, emits, then commits the number,
 * which wakes the waiters behind it. The gate's state is one high-water mark plus a set of numbers
 * given up early. The watchdog compares that mark with the highest dispatched number on each poll
 * and moves the gate past the oldest outstanding one when a limit is reached.
 */
#include "corvane/commit/commit_emit_gate.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "base/failure.h"
#include "base/log.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.commit_emit_gate");
  return log;
}

class SteadyLoopClock final : public LoopClock {
 public:
  double monotonic_s() const override {
    // The epoch of steady_clock is arbitrary, so only differences count; dispatch times must be
    // taken from the same clock as the one the watchdog reads.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  boost::asio::awaitable<void> sleep(double seconds, base::CancelToken token) override {
    co_await base::sleep_for(base::seconds(seconds), std::move(token));
  }
};

}  // namespace

// -- CommitBacklogTally --------------------------------------------------------

void CommitBacklogTally::record(std::int64_t depth) {
  const std::int64_t clamped = std::max<std::int64_t>(0, depth);
  ++samples;
  depth_sum_ += static_cast<double>(clamped);
  max_depth = std::max(max_depth, clamped);
}

double CommitBacklogTally::mean_depth() const {
  // Avoids dividing zero by zero before the first poll. Depths 0, 2 and 4 give 6 / 3 = 2.0.
  if (samples == 0) return 0.0;
  return depth_sum_ / static_cast<double>(samples);
}

// -- OrderedEmitGate -----------------------------------------------------------

OrderedEmitGate::OrderedEmitGate() = default;

void OrderedEmitGate::reset() {
  last_emitted_seq_ = 0;
  released_.clear();
}

boost::asio::awaitable<bool> OrderedEmitGate::wait_turn(std::int64_t seq, base::CancelToken token) {
  // Every wake reaches all waiters, so each tests its own number again. With the mark at 3,
  // commit(4) lets 5 through while 6 goes back to waiting.
  while (seq > last_emitted_seq_ + 1) {
    // A copy: the wait holds the event's state even once wake_all replaced it.
    const base::AsyncEvent changed = changed_;
    co_await changed.wait(std::nullopt, token);
  }
  // The mark does not move here: a caller that got true must still commit or release its number,
  // or those behind it stay blocked.
  co_return seq > last_emitted_seq_;
}

boost::asio::awaitable<void> OrderedEmitGate::commit(std::int64_t seq) {
  // An awaitable starts only when awaited, so calling commit without co_await would leave the gate
  // where it was.
  advance_to(seq);
  co_return;
}

boost::asio::awaitable<void> OrderedEmitGate::force_skip(std::int64_t stuck_seq) {
  advance_to(stuck_seq);
  co_return;
}

void OrderedEmitGate::release(std::int64_t seq) {
  // A number already passed would only linger in the set.
  if (seq <= last_emitted_seq_) return;
  released_.insert(seq);
  // With the mark at 3, release(5) is just remembered; release(4) then carries the mark to 5 and
  // wakes the waiters once.
  if (seq == last_emitted_seq_ + 1) {
    step_over_released();
    wake_all();
  }
}

void OrderedEmitGate::advance_to(std::int64_t seq) {
  // A jump passes the numbers in between too, and their waiters get false. A late, lower number
  // leaves the mark alone.
  if (seq > last_emitted_seq_) last_emitted_seq_ = seq;
  step_over_released();
  wake_all();
}

void OrderedEmitGate::step_over_released() {
  // Passed numbers go first, as the loop looks only at the smallest entry and a stale one would
  // stop it. Mark 7 with {5, 8, 9} drops 5, then runs on to 9.
  released_.erase(released_.begin(), released_.upper_bound(last_emitted_seq_));
  while (!released_.empty() && *released_.begin() == last_emitted_seq_ + 1) {
    last_emitted_seq_ = *released_.begin();
    released_.erase(released_.begin());
  }
}

void OrderedEmitGate::wake_all() {
  // The fresh event is in place before the old one is set, so a waiter that loops again blocks on
  // an unset event instead of returning at once.
  base::AsyncEvent woken = std::exchange(changed_, base::AsyncEvent());
  woken.set();
}

// -- EmitSeqLedger -------------------------------------------------------------

std::int64_t EmitSeqLedger::next_seq() { return counter_.fetch_add(1) + 1; }

void EmitSeqLedger::record_dispatch(std::int64_t seq, std::u32string input_text, std::string boundary_kind,
                                    double dispatch_mono_s) {
  const std::lock_guard lock(mutex_);
  dispatches_[seq] = Dispatch{std::move(input_text), std::move(boundary_kind), dispatch_mono_s};
}

std::optional<double> EmitSeqLedger::dispatch_mono(std::int64_t seq) const {
  const std::lock_guard lock(mutex_);
  const auto it = dispatches_.find(seq);
  if (it == dispatches_.end()) return std::nullopt;
  return it->second.dispatch_mono_s;
}

EmitSeqLedger::Dispatch EmitSeqLedger::take(std::int64_t seq) {
  const std::lock_guard lock(mutex_);
  const auto it = dispatches_.find(seq);
  if (it == dispatches_.end()) return {};
  // Moved out and erased under one lock, so a second take of the same number gets the empty entry.
  Dispatch out = std::move(it->second);
  dispatches_.erase(it);
  return out;
}

void EmitSeqLedger::erase(std::int64_t seq) {
  const std::lock_guard lock(mutex_);
  dispatches_.erase(seq);
}

std::size_t EmitSeqLedger::recorded_count() const {
  const std::lock_guard lock(mutex_);
  return dispatches_.size();
}

// -- EmitWatchdog --------------------------------------------------------------

std::shared_ptr<LoopClock> steady_loop_clock() { return std::make_shared<SteadyLoopClock>(); }

EmitWatchdog::EmitWatchdog(std::shared_ptr<OrderedEmitGate> gate, Hooks hooks, std::shared_ptr<LoopClock> clock,
                           Limits limits)
    : gate_(std::move(gate)), hooks_(std::move(hooks)), clock_(std::move(clock)), limits_(limits) {}

EmitWatchdog::EmitWatchdog(std::shared_ptr<OrderedEmitGate> gate, Hooks hooks, std::shared_ptr<LoopClock> clock)
    : EmitWatchdog(std::move(gate), std::move(hooks), std::move(clock), Limits{}) {}

EmitWatchdog::~EmitWatchdog() {
  if (task_.valid() && !task_.done()) task_.cancel();
}

bool EmitWatchdog::running() const { return task_.valid() && !task_.done(); }

void EmitWatchdog::start(const boost::asio::any_io_executor& executor) {
  if (running()) return;
  // The coroutine frame owns the watchdog while it runs, so a stopped
  // session's watchdog outlives the session's reference to it; the body
  // itself holds only a weak reference, which keeps no cycle through task_.
  std::weak_ptr<EmitWatchdog> weak = weak_from_this();
  task_ = base::spawn_task(executor, "emit_watchdog", [weak](base::CancelToken token) -> boost::asio::awaitable<void> {
    // If the last owner let go before the task first ran, the lock fails and the task ends without
    // polling.
    std::shared_ptr<EmitWatchdog> self = weak.lock();
    if (!self) co_return;
    co_await self->run(std::move(token));
  });
}

boost::asio::awaitable<void> EmitWatchdog::run(base::CancelToken token) {
  try {
    for (;;) {
      // The sleep comes first, so the first poll is one interval after the start. The token is
      // passed to this wait only; poll_once does not receive it.
      co_await clock_->sleep(limits_.poll_seconds, token);
      co_await poll_once();
    }
  } catch (const std::exception& error) {
    // Passed on so that a requested stop ends the task as cancelled and is not logged as a
    // failure.
    if (base::is_cancellation(error)) throw;
    // Not restarted: for the rest of the session nothing is skipped.
    logger().error("EmitWatchdog loop exited unexpectedly\n{}", base::describe_failure(std::current_exception()));
  }
}

std::optional<double> EmitWatchdog::seconds_since_dispatch(std::int64_t seq) const {
  const std::optional<double> dispatched = hooks_.dispatch_mono(seq);
  if (!dispatched) return std::nullopt;
  return clock_->monotonic_s() - *dispatched;
}

boost::asio::awaitable<void> EmitWatchdog::poll_once() {
  const std::int64_t last = gate_->last_emitted_seq();
  const std::int64_t highest = hooks_.highest_dispatched_seq();
  const std::int64_t pending = highest - last;
  backlog_.record(pending);
  if (pending <= 0) co_return;
  const std::int64_t stuck_seq = last + 1;
  // Timed from the number's own dispatch: a number without a dispatch time
  // (a reconcile's, a seal's, orphan text's) only the gap rule can skip.
  const std::optional<double> elapsed = seconds_since_dispatch(stuck_seq);
  const bool stuck_by_time = elapsed && *elapsed >= limits_.stuck_seconds;
  // With the default limits, highest 9 and mark 3 give pending 6, above 5, so 4 is skipped however
  // recent its dispatch; at pending 5 only the time rule can apply.
  const bool stuck_by_gap = pending > limits_.max_gap;
  if (!stuck_by_time && !stuck_by_gap) co_return;
  // The gap is the kind reported when both rules hold.
  const std::string kind(stuck_by_gap ? kStuckByGap : kStuckByTime);
  const double elapsed_report = elapsed.value_or(0.0);
  logger().error("EmitWatchdog: force-skipping seq={} pending={} elapsed={:.1f}s kind={}", stuck_seq, pending,
                 elapsed_report, kind);
  try {
    // Awaited before the gate moves, so the hook runs while the number is still un-emitted. If the
    // gate passes it meanwhile, force_skip cannot move the mark back.
    co_await hooks_.on_emit_timeout(stuck_seq, elapsed_report, kind);
  } catch (const std::exception& error) {
    if (base::is_cancellation(error)) throw;
    logger().error("emit-timeout audit hook raised\n{}", base::describe_failure(std::current_exception()));
  }
  co_await gate_->force_skip(stuck_seq);
}

boost::asio::awaitable<void> EmitWatchdog::stop() {
  if (!task_.valid()) co_return;
  if (task_.done()) {
    task_ = {};
    co_return;
  }
  // The member is emptied before the wait, so running() is already false and a second stop returns
  // at once.
  const base::TaskHandle task = std::exchange(task_, {});
  task.cancel();
  try {
    // Whatever the wait throws is dropped here, as the task's own error is read from its handle
    // below.
    co_await task.wait();
  } catch (...) {
  }
  if (task.error() && !task.cancelled()) {
    logger().error("emit watchdog failed while stopping\n{}", base::describe_failure(task.error()));
  }
}

void EmitWatchdog::halt() {
  if (task_.valid() && !task_.done()) task_.cancel();
  // Nothing waits for the task, so an error it ends with is not logged here as stop would.
  task_ = {};
}

}  // namespace corvane
