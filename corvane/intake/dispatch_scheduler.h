#pragma once
// The engine's commit timers: the pause dispatch, the soft-punctuation
// dispatch, the command-continuation hold, the word-count settle and the
// maximum-age backstop loop. The scheduler reads the pending buffer, the
// boundary detector and the session, and never changes any of them: every
// commit goes through the callbacks handed to it.
//
// Each slot holds at most one task of the engine's loop. A cancel takes the
// handle out of its slot before it cancels the task; a cancelled task ends
// quietly; a task clears its slot on exit only while the slot still holds
// that very task.
//
// Time is the injected monotonic clock in milliseconds, and every wait goes
// through the injected sleep, so a manual clock drives the timers in tests.
// A wall-clock step therefore never stretches or shortens a wait, and every
// sleep computed from clock readings is kept within 0 .. 2 x the current
// maximum age. Everything runs on the loop's thread and takes no lock; log
// lines go to "corvane.dispatch_scheduler".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"
#include "corvane/intake/monotonic_clock.h"
#include "corvane/records/models.h"

namespace corvane {

// The timings and counts of the slots, read afresh at every step so that a
// change of the boundary configuration takes effect at the next read.
struct DispatchSettings {
  std::int64_t pause_dispatch_debounce_ms = 50;
  std::int64_t pause_token_stable_ms = 500;
  std::int64_t in_word_continuation_hold_ms = 450;
  std::int64_t min_pause_commit_age_ms = 700;
  std::int64_t command_hold_ms = 900;
  std::int64_t command_starter_phrase_hold_ms = 1800;
  std::int64_t unit_hold_ms = 800;
  std::int64_t digit_slash_hold_ms = 800;
  std::int64_t hard_pause_fragment_grace_ms = 350;
  std::int64_t pending_stable_ms = 120;
  std::int64_t soft_punct_hold_ms = 250;
  std::int64_t soft_punct_speaking_confirmation_ms = 200;
  std::int64_t soft_punct_continuation_hold_ms = 150;
  std::int64_t soft_punct_min_words = 3;
  std::int64_t soft_punct_fire_during_speech_min_words = 6;
  std::int64_t max_age_speaking_overrun_ms = 500;
  std::int64_t max_age_fragment_grace_ms = 900;

  bool operator==(const DispatchSettings&) const = default;
};

// What the timers read of the pending buffer. The two stamps are readings of
// the scheduler's monotonic clock (milliseconds): when the buffer received
// its first words after its last reset, and its last append.
class PendingView {
 public:
  virtual ~PendingView() = default;
  virtual std::u32string raw_text() const = 0;
  // The formatted text; none while the buffer has not been formatted.
  virtual std::optional<std::u32string> regex_text() const = 0;
  virtual std::int64_t approx_word_count() const = 0;
  virtual std::int64_t opened_mono_ms() const = 0;
  virtual std::int64_t last_append_mono_ms() const = 0;
  // The last append was a piece of a word still being delivered.
  virtual bool last_append_was_continuation() const = 0;
  // A boundary recorded on the buffer but not committed yet.
  virtual bool eligible_boundary() const = 0;
  virtual std::optional<BoundaryKind> last_boundary_kind() const = 0;
  // The chunk formatter's plain result for `text`; the text itself when the
  // formatter fails (`source` labels that log line).
  virtual std::u32string format_plain(std::u32string_view text, std::string_view source) const = 0;
};

// What the timers and the token path ask of the boundary detector. Every
// text argument is as the caller hands it (the callers strip where needed).
class BoundaryQueries {
 public:
  virtual ~BoundaryQueries() = default;
  virtual DispatchSettings settings() const = 0;
  // The trailing words form a complete, dispatchable command.
  virtual bool matches_complete_command(std::u32string_view text) const = 0;
  // A command, unit-phrase or digit-slash hold is active for the text.
  virtual bool is_any_hold_active_for(std::u32string_view text) const = 0;
  virtual bool is_command_hold_active_for(std::u32string_view text) const = 0;
  virtual bool is_unit_hold_active_for(std::u32string_view text) const = 0;
  // The command prefix matcher finds a command that the text's trailing
  // words begin.
  virtual bool matches_command_prefix(std::u32string_view text) const = 0;
  // A cut after the text would likely fall inside an unstable fragment.
  virtual bool should_defer_dispatch_for_fragment(std::u32string_view text) const = 0;
  virtual bool has_unclosed_brackets(std::u32string_view text) const = 0;
  virtual bool can_stream_commit_on_word_count(std::int64_t approx_word_count,
                                               std::u32string_view pending_text) const = 0;
  virtual bool is_soft_punct_eligible(std::u32string_view formatted_text, std::int64_t approx_word_count,
                                      bool is_speaking, std::u32string_view raw_text) const = 0;
};

// The scheduler's clock: monotonic milliseconds and a cancellable sleep.
struct DispatchClock {
  // The clock the buffer's and the holds' stamps are taken on.
  MonotonicMsClock monotonic_ms;
  // Sleeps `ms` (0 or below: yields once); throws the cancellation error
  // when the token is cancelled first.
  std::function<boost::asio::awaitable<void>(std::int64_t ms, base::CancelToken token)> sleep_ms;
};

// The steady clock and the loop's timers.
DispatchClock steady_dispatch_clock();

class DispatchScheduler {
 public:
  // Commits the pending buffer with the kind (none: the commit builder's
  // default); synchronous.
  using DispatchFn = std::function<void(std::optional<BoundaryKind>)>;
  // The maximum-age commit that keeps a trailing partial word pending.
  using WordSplitDispatchFn = std::function<void()>;
  // An engine-owned hold the maximum-age loop must not pre-empt.
  using HoldActiveFn = std::function<bool()>;

  static constexpr std::int64_t kCmdContinuationHoldMs = 150;

  struct Setup {
    const PendingView* pending = nullptr;
    const Session* session = nullptr;
    const BoundaryQueries* boundary_detector = nullptr;
    // Where the slot tasks run; it logs a task's failure.
    base::TaskGroup* tasks = nullptr;
    DispatchFn dispatch_fn = {};
    WordSplitDispatchFn word_split_dispatch_fn = {};
    std::int64_t max_pending_age_while_speaking_ms = 2200;
    HoldActiveFn hold_active_fn = {};
    DispatchClock clock = {};
  };

  // Throws std::invalid_argument when a view, the task group, a dispatch
  // function or the clock is missing.
  explicit DispatchScheduler(Setup setup);
  DispatchScheduler(const DispatchScheduler&) = delete;
  DispatchScheduler& operator=(const DispatchScheduler&) = delete;

  std::int64_t max_pending_age_while_speaking_ms() const { return max_pending_age_while_speaking_ms_; }
  // A fraction is dropped.
  void set_max_pending_age_while_speaking_ms(double value);

  // Cancels the four slots, then commits a buffer with a recorded boundary
  // when the pause, soft-punctuation or continuation slot was pending.
  void drain_pending_dispatch();

  bool has_pending_cmd_continuation() const;
  // True when a hold that had not fired was cancelled.
  bool cancel_command_continuation_dispatch();
  void schedule_command_continuation_dispatch(BoundaryKind boundary_kind);

  bool has_pending_word_count_dispatch() const;
  void cancel_word_count_dispatch();
  void schedule_word_count_dispatch(std::int64_t settle_ms);

  bool has_pending_pause_dispatch() const;
  void cancel_pause_dispatch();
  // Does nothing for a blank buffer; callers cancel the slot first.
  void schedule_pause_dispatch(PauseState expected_pause_state, BoundaryKind boundary_kind);

  const base::TaskHandle& soft_punct_task() const { return soft_punct_task_; }
  bool has_pending_soft_punct_dispatch() const;
  void cancel_soft_punct_dispatch();
  bool soft_punct_awaiting_confirmation() const;
  void schedule_soft_punct_dispatch(std::u32string captured_raw_text);

  // The backstop loop; ends only by a cancellation of `token`. A pass that
  // fails is logged and the loop goes on 50 ms later.
  boost::asio::awaitable<void> max_age_timer_loop(base::CancelToken token);

  // The maximum age in force for the current pause state.
  std::int64_t current_max_age_ms() const;

 private:
  boost::asio::awaitable<void> delayed_pause_dispatch(PauseState expected, BoundaryKind kind,
                                                      base::CancelToken token);
  boost::asio::awaitable<void> delayed_soft_punct_dispatch(std::u32string captured_raw_text,
                                                           base::CancelToken token);
  // The mid-word wait and the continuation quiet; false: stand down.
  boost::asio::awaitable<bool> soft_punct_settle_waits(bool speaking, base::CancelToken token);
  boost::asio::awaitable<void> delayed_cmd_continuation_dispatch(BoundaryKind kind, std::int64_t snapshot_ts,
                                                                 base::CancelToken token);
  boost::asio::awaitable<void> delayed_word_count_dispatch(std::int64_t settle_ms, std::int64_t snapshot_ts,
                                                           base::CancelToken token);
  boost::asio::awaitable<void> max_age_pass(base::CancelToken token);

  boost::asio::awaitable<void> sleep(std::int64_t ms, const base::CancelToken& token) const;
  // A sleep computed from clock readings, kept within 0 .. 2 x `max_age_ms`.
  boost::asio::awaitable<void> sleep_computed(std::int64_t ms, std::int64_t max_age_ms,
                                              const base::CancelToken& token) const;
  std::int64_t now() const { return clock_.monotonic_ms(); }
  std::int64_t age_ms() const;
  std::int64_t since_last_append_ms() const;
  bool blank() const;
  std::u32string stripped_raw() const;
  // The formatted text when it is not empty, else the raw text.
  std::u32string pending_text() const;

  const PendingView& pending_;
  const Session& session_;
  const BoundaryQueries& bd_;
  base::TaskGroup& tasks_;
  DispatchFn dispatch_fn_;
  WordSplitDispatchFn word_split_dispatch_fn_;
  std::int64_t max_pending_age_while_speaking_ms_;
  HoldActiveFn hold_active_fn_;
  DispatchClock clock_;

  base::TaskHandle pause_dispatch_task_;
  base::TaskHandle soft_punct_task_;
  base::TaskHandle cmd_continuation_task_;
  base::TaskHandle word_count_task_;
  bool soft_punct_in_confirmation_ = false;
};

}  // namespace corvane
