/*
 * Decides when the pending buffer is dispatched, by running timed coroutines that wait, read the
 * buffer again and then either give up or call a dispatch function. Pause, soft-punctuation,
 * command-continuation and word-count dispatches each have one task slot, filled by a schedule
 * method and emptied by a cancel method; a separate loop enforces the maximum age. They share the
 * buffer, the session's pause state and the boundary detector, which can all change during a
 * co_await, so conditions that still matter are tested again after a wait. The cutting itself
 * happens behind the two dispatch functions.
 */
#include "corvane/intake/dispatch_scheduler.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "base/unicode.h"
#include "corvane/format/regex_formatter.h"

namespace corvane {

namespace {

using boost::asio::awaitable;

const base::log::Logger& log() {
  static const base::log::Logger logger("corvane.dispatch_scheduler");
  return logger;
}

// Step of the loops that wait for a hold or a mid-word state to clear. They test their deadline
// between steps, so a wait can run past it by about one step.
constexpr std::int64_t kPollMs = 50;
// Shortest sleep between two stability checks: a remainder of 3 ms is raised to 20, which keeps
// the loop from waking for slivers of time.
constexpr std::int64_t kStabilityRecheckFloorMs = 20;
// With fewer words than this, a soft pause gives up when the text shows no boundary or ends in a
// fragment.
constexpr std::int64_t kPauseGateMinWords = 4;
// After the fragment grace, the maximum-age pass still waits for the last append to be this old,
// up to its hard ceiling.
constexpr std::int64_t kFragmentQuietMs = 150;

// Takes the handle out of the slot, then cancels its task when it has not
// ended. True when a running task was cancelled.
bool cancel_slot(base::TaskHandle& slot) {
  // The slot is emptied before the cancel, so a SlotRelease that runs as a result finds no
  // matching token and leaves the slot and its flag alone.
  base::TaskHandle task = std::exchange(slot, base::TaskHandle());
  if (!task.valid() || task.done()) return false;
  task.cancel();
  return true;
}

bool pending_in(const base::TaskHandle& slot) { return slot.valid() && !slot.done(); }

// On every way out of a slot task: empties the slot (and lowers the slot's
// flag) while it still holds this very task, so a newer task and its state
// are left in place.
class SlotRelease {
 public:
  SlotRelease(base::TaskHandle& slot, base::CancelToken token, bool* flag = nullptr)
      : slot_(slot), token_(std::move(token)), flag_(flag) {}
  SlotRelease(const SlotRelease&) = delete;
  SlotRelease& operator=(const SlotRelease&) = delete;
  ~SlotRelease() {
    if (!slot_.valid() || !(slot_.token() == token_)) return;
    if (flag_ != nullptr) *flag_ = false;
    slot_ = base::TaskHandle();
  }

 private:
  base::TaskHandle& slot_;
  base::CancelToken token_;
  bool* flag_;
};

std::u32string stripped(std::u32string_view text) { return std::u32string(base::unicode::strip(text)); }

}  // namespace

// Pairs the steady clock with the task library's sleep. A negative duration becomes zero, so a
// caller may pass the remainder of a deadline that has already passed.
DispatchClock steady_dispatch_clock() {
  DispatchClock clock;
  clock.monotonic_ms = steady_now_ms;
  clock.sleep_ms = [](std::int64_t ms, base::CancelToken token) {
    return base::sleep_for(std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)), std::move(token));
  };
  return clock;
}

// Rejects a null pending buffer, session, detector or task group, a missing dispatch function and
// an incomplete clock with invalid_argument. The hold_active_fn may be left empty; the maximum-age
// pass tests it before calling.
DispatchScheduler::DispatchScheduler(Setup setup)
    : pending_(setup.pending ? *setup.pending : throw std::invalid_argument("dispatch scheduler needs a pending buffer")),
      session_(setup.session ? *setup.session : throw std::invalid_argument("dispatch scheduler needs a session")),
      bd_(setup.boundary_detector ? *setup.boundary_detector
                                  : throw std::invalid_argument("dispatch scheduler needs a boundary detector")),
      tasks_(setup.tasks ? *setup.tasks : throw std::invalid_argument("dispatch scheduler needs a task group")),
      dispatch_fn_(std::move(setup.dispatch_fn)),
      word_split_dispatch_fn_(std::move(setup.word_split_dispatch_fn)),
      max_pending_age_while_speaking_ms_(setup.max_pending_age_while_speaking_ms),
      hold_active_fn_(std::move(setup.hold_active_fn)),
      clock_(std::move(setup.clock)) {
  if (!dispatch_fn_ || !word_split_dispatch_fn_) {
    throw std::invalid_argument("dispatch scheduler needs both dispatch functions");
  }
  if (!clock_.monotonic_ms || !clock_.sleep_ms) throw std::invalid_argument("dispatch scheduler needs a clock");
}

void DispatchScheduler::set_max_pending_age_while_speaking_ms(double value) {
  // Fractions are cut towards zero: 2500.9 becomes 2500.
  max_pending_age_while_speaking_ms_ = static_cast<std::int64_t>(value);
}

// Picks the age limit for the present pause state. A change between speaking and paused therefore
// changes the limit for the same buffer, and callers that keep the result across a wait work with
// the older one.
std::int64_t DispatchScheduler::current_max_age_ms() const {
  return session_.pause_state == PauseState::SPEAKING ? max_pending_age_while_speaking_ms_
                                                      : session_.llm_max_pending_age_ms;
}

// ---------------------------------------------------------------------------
// Reading the buffer

std::int64_t DispatchScheduler::age_ms() const { return now() - pending_.opened_mono_ms(); }

std::int64_t DispatchScheduler::since_last_append_ms() const { return now() - pending_.last_append_mono_ms(); }

bool DispatchScheduler::blank() const { return base::unicode::strip(pending_.raw_text()).empty(); }

std::u32string DispatchScheduler::stripped_raw() const { return stripped(pending_.raw_text()); }

// Prefers the formatted text and falls back to the raw text when there is none or it is empty. The
// fragment and bracket tests read this, while the hold queries mostly read stripped_raw(), so the
// two may see different text for one buffer.
std::u32string DispatchScheduler::pending_text() const {
  std::optional<std::u32string> formatted = pending_.regex_text();
  if (formatted && !formatted->empty()) return std::move(*formatted);
  return pending_.raw_text();
}

awaitable<void> DispatchScheduler::sleep(std::int64_t ms, const base::CancelToken& token) const {
  co_await clock_.sleep_ms(ms, token);
}

// For waits worked out from ages and settings: the result is kept between zero and twice the age
// limit, so an odd setting or a clock value far off cannot park a task for long. With a limit of
// 3000, a wait of 10000 is cut to 6000 and one of -40 becomes 0.
awaitable<void> DispatchScheduler::sleep_computed(std::int64_t ms, std::int64_t max_age_ms,
                                                  const base::CancelToken& token) const {
  const std::int64_t ceiling = 2 * std::max<std::int64_t>(max_age_ms, 0);
  co_await clock_.sleep_ms(std::clamp<std::int64_t>(ms, 0, ceiling), token);
}

// ---------------------------------------------------------------------------
// Pause dispatch

bool DispatchScheduler::has_pending_pause_dispatch() const { return pending_in(pause_dispatch_task_); }

void DispatchScheduler::cancel_pause_dispatch() { cancel_slot(pause_dispatch_task_); }

// Fills the slot with a task for this boundary, bound to the pause state the caller expects. A
// blank buffer schedules nothing and leaves the slot as it was.
void DispatchScheduler::schedule_pause_dispatch(PauseState expected_pause_state, BoundaryKind boundary_kind) {
  if (blank()) return;
  pause_dispatch_task_ = tasks_.spawn(
      "pause_dispatch_" + std::string(wire_value(boundary_kind)),
      [this, expected_pause_state, boundary_kind](base::CancelToken token) {
        return delayed_pause_dispatch(expected_pause_state, boundary_kind, std::move(token));
      });
}

// Waits in stages: debounce, token stability, minimum age, holds, then fragment. If the pause
// state is found changed after a wait, the task ends without dispatching and the words stay
// pending. A complete command skips the word gate, the stability wait, the minimum age and the
// holds, but not the debounce or the fragment test.
awaitable<void> DispatchScheduler::delayed_pause_dispatch(PauseState expected, BoundaryKind kind,
                                                          base::CancelToken token) {
  SlotRelease release(pause_dispatch_task_, token);
  const auto holds = [&] { return session_.pause_state == expected; };

  co_await sleep(bd_.settings().pause_dispatch_debounce_ms, token);
  if (!holds() || blank()) co_return;

  bool full_command = bd_.matches_complete_command(stripped_raw());
  // A soft pause needs either a boundary in the text or four words. Three words without a mark
  // stay in the buffer; a hard pause skips this gate.
  if (kind == BoundaryKind::SOFT_PAUSE && !full_command) {
    std::optional<std::u32string> formatted = pending_.regex_text();
    const std::u32string text = formatted ? std::move(*formatted) : pending_.format_plain(pending_.raw_text(), "soft_pause");
    if (!detect_boundary_kind(text) && pending_.approx_word_count() < kPauseGateMinWords) co_return;
  }

  if (!full_command) {
    // The settings and the last append are read anew on each pass, so a token that arrives during
    // the sleep restarts the count. If 200 ms are required and the last append is 150 ms old, it
    // sleeps 50 and checks again. After a mid-word append the longer of the two limits applies.
    for (;;) {
      if (!holds()) co_return;
      const DispatchSettings s = bd_.settings();
      const std::int64_t stable_age = since_last_append_ms();
      std::int64_t required = s.pause_token_stable_ms;
      if (pending_.last_append_was_continuation() && s.in_word_continuation_hold_ms > required) {
        required = s.in_word_continuation_hold_ms;
      }
      if (stable_age >= required) break;
      const std::int64_t ceiling = 2 * std::max<std::int64_t>(current_max_age_ms(), 0);
      co_await sleep(std::max(std::clamp<std::int64_t>(required - stable_age, 0, ceiling), kStabilityRecheckFloorMs),
                     token);
    }
  }
  if (blank()) co_return;

  if (!full_command) {
    const std::int64_t min_age = bd_.settings().min_pause_commit_age_ms;
    if (min_age > 0) {
      // The age counts from the opening of the buffer, not from the last append. With a minimum of
      // 400 and an age of 250, the task waits 150 more.
      const std::int64_t remaining = min_age - age_ms();
      if (remaining > 0) {
        co_await sleep_computed(remaining, current_max_age_ms(), token);
        if (!holds() || blank()) co_return;
      }
    }
  }

  // Asked again because words may have arrived during the waits: a former command may have grown
  // into prose, or the reverse.
  full_command = bd_.matches_complete_command(stripped_raw());
  if (!full_command && bd_.is_any_hold_active_for(stripped_raw())) {
    const DispatchSettings s = bd_.settings();
    // The longest configured hold bounds the wait. New tokens can renew a hold, but the deadline
    // is fixed once, and after it the dispatch goes ahead even if a hold is still active.
    const std::int64_t deadline =
        now() + std::max({s.command_hold_ms, s.command_starter_phrase_hold_ms, s.unit_hold_ms, s.digit_slash_hold_ms});
    while (bd_.is_any_hold_active_for(stripped_raw())) {
      if (now() >= deadline) break;
      co_await sleep(kPollMs, token);
      if (!holds()) co_return;
    }
  }

  // A hard pause gives a fragment a grace period and then dispatches it as it stands. A soft pause
  // gives no grace: under four words it gives up, otherwise it goes on.
  if (bd_.should_defer_dispatch_for_fragment(pending_text())) {
    if (kind == BoundaryKind::HARD_PAUSE) {
      const std::int64_t grace = bd_.settings().hard_pause_fragment_grace_ms;
      std::int64_t elapsed = 0;
      while (elapsed < grace) {
        // The last step is shortened to fit the grace: 120 ms is waited as 50, 50 and 20.
        const std::int64_t step = std::min(kPollMs, grace - elapsed);
        co_await sleep(step, token);
        elapsed += step;
        if (!holds()) co_return;
        if (!bd_.should_defer_dispatch_for_fragment(pending_text())) break;
      }
    } else if (pending_.approx_word_count() < kPauseGateMinWords) {
      co_return;
    }
  }

  // A hard pause dispatches with the bracket still open; a soft one leaves the text pending.
  if (kind == BoundaryKind::SOFT_PAUSE && bd_.has_unclosed_brackets(pending_text())) co_return;

  dispatch_fn_(kind);
}

// ---------------------------------------------------------------------------
// Drain

void DispatchScheduler::drain_pending_dispatch() {
  // Noted before the cancels, which empty the slots. A word-count task is cancelled as well, but
  // having one is no reason to flush.
  const bool had_pause = pending_in(pause_dispatch_task_);
  const bool had_soft = pending_in(soft_punct_task_);
  const bool had_continuation = pending_in(cmd_continuation_task_);
  cancel_pause_dispatch();
  cancel_soft_punct_dispatch();
  cancel_command_continuation_dispatch();
  cancel_word_count_dispatch();
  if (!had_pause && !had_soft && !had_continuation) return;
  const std::optional<BoundaryKind> kind = pending_.last_boundary_kind();
  // Flushes when the buffer has text and an eligible, recorded boundary. Otherwise the timers are
  // gone and the words remain for the caller's own commit.
  if (blank() || !pending_.eligible_boundary() || !kind) return;
  log().debug("drain_pending_dispatch: flushing {} words ({}) before immediate commit", pending_.approx_word_count(),
              wire_value(*kind));
  dispatch_fn_(*kind);
}

// ---------------------------------------------------------------------------
// Soft-punctuation dispatch

bool DispatchScheduler::has_pending_soft_punct_dispatch() const { return pending_in(soft_punct_task_); }

void DispatchScheduler::cancel_soft_punct_dispatch() {
  // Lowered here because the cancelled task cannot do it: cancel_slot has emptied the slot, so
  // that task's SlotRelease no longer matches.
  soft_punct_in_confirmation_ = false;
  cancel_slot(soft_punct_task_);
}

bool DispatchScheduler::soft_punct_awaiting_confirmation() const {
  return soft_punct_in_confirmation_ && pending_in(soft_punct_task_);
}

// Keeps a copy of the raw text as it stood at the comma. The paused branch compares the buffer
// with it and gives up when they differ.
void DispatchScheduler::schedule_soft_punct_dispatch(std::u32string captured_raw_text) {
  soft_punct_in_confirmation_ = false;
  soft_punct_task_ = tasks_.spawn("soft_punct_dispatch", [this, captured = std::move(captured_raw_text)](
                                                             base::CancelToken token) {
    return delayed_soft_punct_dispatch(captured, std::move(token));
  });
}

// After the hold, the pause state chooses one of two branches. While speaking, a confirmation wait
// must pass; when paused, the buffer must be stable and unchanged. Both then apply the hold,
// bracket and word tests, go through soft_punct_settle_waits and dispatch as a comma.
awaitable<void> DispatchScheduler::delayed_soft_punct_dispatch(std::u32string captured_raw_text,
                                                               base::CancelToken token) {
  SlotRelease release(soft_punct_task_, token, &soft_punct_in_confirmation_);
  // Only the task in the slot owns the confirmation flag: an older task that
  // runs on after a reschedule must not raise or lower the newer one's.
  const auto owns_slot = [&] { return soft_punct_task_.valid() && soft_punct_task_.token() == token; };

  co_await sleep(bd_.settings().soft_punct_hold_ms, token);

  // An open bracket blocks the comma commit until the buffer reaches twice the session's limit:
  // with 4000 ms it blocks up to 7999 and no longer from 8000. The session's limit is used in the
  // speaking branch too.
  const auto bracket_stands_down = [&] {
    const std::int64_t bracket_ceiling = 2 * session_.llm_max_pending_age_ms;
    return bd_.has_unclosed_brackets(pending_text()) && age_ms() < bracket_ceiling;
  };

  if (session_.pause_state == PauseState::SPEAKING) {
    if (pending_.approx_word_count() < bd_.settings().soft_punct_fire_during_speech_min_words) co_return;
    if (bd_.is_any_hold_active_for(stripped_raw())) co_return;
    const std::int64_t confirmation_ms = bd_.settings().soft_punct_speaking_confirmation_ms;
    // Raised for the length of the confirmation wait, so that soft_punct_awaiting_confirmation()
    // can report it. This branch does not compare the buffer with the captured text afterwards, so
    // a caller that wants a new token to stop the commit has to cancel the task.
    if (owns_slot()) soft_punct_in_confirmation_ = true;
    co_await sleep(confirmation_ms, token);
    if (owns_slot()) soft_punct_in_confirmation_ = false;
    log().debug("Soft-punct token-reactive: no token within {}ms \u2014 dispatching", confirmation_ms);
    if (bd_.is_any_hold_active_for(stripped_raw())) co_return;
    if (bracket_stands_down()) co_return;
    if (pending_.approx_word_count() < bd_.settings().soft_punct_min_words) co_return;
    if (!co_await soft_punct_settle_waits(true, token)) co_return;
    log().debug("Soft-punct fast-commit (speaking timeout): {} words", pending_.approx_word_count());
    dispatch_fn_(BoundaryKind::COMMA);
    co_return;
  }

  const std::int64_t stable_ms = bd_.settings().pending_stable_ms;
  const std::int64_t since_last = since_last_append_ms();
  // Stability is measured from the last append: with 300 required and 120 elapsed, 180 remain. The
  // check after the sleep catches words that came in meanwhile.
  if (since_last < stable_ms) {
    co_await sleep_computed(stable_ms - since_last, current_max_age_ms(), token);
    if (pending_.raw_text() != captured_raw_text) co_return;
  }
  if (bd_.is_any_hold_active_for(stripped_raw())) co_return;
  if (bracket_stands_down()) co_return;
  // Repeated outside the wait above, because text may have changed during the first hold and then
  // lain still long enough to need no wait.
  if (pending_.raw_text() != captured_raw_text) co_return;
  if (pending_.approx_word_count() < bd_.settings().soft_punct_min_words) co_return;
  if (!co_await soft_punct_settle_waits(false, token)) co_return;
  log().debug("Soft-punct fast-commit: trailing comma/semicolon, {} words, vad={}", pending_.approx_word_count(),
              wire_value(session_.pause_state));
  dispatch_fn_(BoundaryKind::COMMA);
}

// Gives a word split over several tokens time to finish, in two stages. First it polls until the
// last append is no longer a mid-word continuation or the hold runs out; then it requires a quiet
// spell since the last append. False means the buffer went blank or changed during the quiet
// spell, and the caller must not dispatch.
awaitable<bool> DispatchScheduler::soft_punct_settle_waits(bool speaking, base::CancelToken token) {
  const std::string_view branch = speaking ? "speaking" : "paused";
  const std::int64_t hold_ms = bd_.settings().soft_punct_continuation_hold_ms;
  if (pending_.last_append_was_continuation() && hold_ms > 0) {
    log().debug("Soft-punct {}: mid-word detected, waiting up to {}ms", branch, hold_ms);
    const std::int64_t deadline = now() + hold_ms;
    while (pending_.last_append_was_continuation()) {
      if (now() >= deadline) break;
      co_await sleep(kPollMs, token);
    }
    if (blank()) co_return false;
  }
  // Taken after the first stage, so the rest of a word that arrived there does not count as a
  // change. With a hold of 300 and a last token 100 ms ago, 200 ms are waited; a token at least
  // 300 ms old passes at once.
  const std::u32string fresh_snapshot = pending_.raw_text();
  const std::int64_t fresh_ms = since_last_append_ms();
  const std::int64_t quiet_ms = bd_.settings().soft_punct_continuation_hold_ms;
  if (fresh_ms < quiet_ms) {
    log().debug("Soft-punct {}: last token {}ms ago, waiting {}ms for potential continuation", branch, fresh_ms,
                quiet_ms - fresh_ms);
    co_await sleep_computed(quiet_ms - fresh_ms, current_max_age_ms(), token);
    if (pending_.raw_text() != fresh_snapshot) co_return false;
  }
  co_return true;
}

// ---------------------------------------------------------------------------
// Command-continuation hold

bool DispatchScheduler::has_pending_cmd_continuation() const { return pending_in(cmd_continuation_task_); }

bool DispatchScheduler::cancel_command_continuation_dispatch() { return cancel_slot(cmd_continuation_task_); }

// Restarts the hold for a new boundary and remembers the time of the last append. The task takes a
// changed time to mean that a later token has overtaken the boundary.
void DispatchScheduler::schedule_command_continuation_dispatch(BoundaryKind boundary_kind) {
  cancel_command_continuation_dispatch();
  const std::int64_t snapshot_ts = pending_.last_append_mono_ms();
  cmd_continuation_task_ =
      tasks_.spawn("cmd_continuation_dispatch", [this, boundary_kind, snapshot_ts](base::CancelToken token) {
        return delayed_cmd_continuation_dispatch(boundary_kind, snapshot_ts, std::move(token));
      });
}

awaitable<void> DispatchScheduler::delayed_cmd_continuation_dispatch(BoundaryKind kind, std::int64_t snapshot_ts,
                                                                     base::CancelToken token) {
  SlotRelease release(cmd_continuation_task_, token);
  co_await sleep(kCmdContinuationHoldMs, token);
  if (blank()) co_return;
  if (pending_.last_append_mono_ms() != snapshot_ts) {
    log().debug("Command-continuation hold: new token arrived, boundary invalidated");
    co_return;
  }
  log().debug("Command-continuation hold expired \u2014 dispatching {}", wire_value(kind));
  dispatch_fn_(kind);
}

// ---------------------------------------------------------------------------
// Word-count settle

bool DispatchScheduler::has_pending_word_count_dispatch() const { return pending_in(word_count_task_); }

void DispatchScheduler::cancel_word_count_dispatch() { cancel_slot(word_count_task_); }

// Cancels the earlier settle first, even when nothing new is scheduled, so a call with zero or a
// negative time works as a plain cancel.
void DispatchScheduler::schedule_word_count_dispatch(std::int64_t settle_ms) {
  cancel_word_count_dispatch();
  if (settle_ms <= 0 || blank()) return;
  const std::int64_t snapshot_ts = pending_.last_append_mono_ms();
  word_count_task_ =
      tasks_.spawn("word_count_settle_dispatch", [this, settle_ms, snapshot_ts](base::CancelToken token) {
        return delayed_word_count_dispatch(settle_ms, snapshot_ts, std::move(token));
      });
}

// Fires if no append came during the settle time, the speaker is still talking, the last append
// was not mid-word and the detector still agrees on the word count. Any failed test leaves the
// words to the other timers.
awaitable<void> DispatchScheduler::delayed_word_count_dispatch(std::int64_t settle_ms, std::int64_t snapshot_ts,
                                                               base::CancelToken token) {
  SlotRelease release(word_count_task_, token);
  co_await sleep(settle_ms, token);
  if (blank()) co_return;
  if (pending_.last_append_mono_ms() != snapshot_ts) co_return;
  if (session_.pause_state != PauseState::SPEAKING) co_return;
  if (pending_.last_append_was_continuation()) co_return;
  if (!bd_.can_stream_commit_on_word_count(pending_.approx_word_count(), pending_.raw_text())) co_return;
  // A boundary the buffer has recorded as eligible names the commit more exactly than the word
  // count, so it takes precedence.
  BoundaryKind kind = BoundaryKind::WORD_COUNT;
  if (const std::optional<BoundaryKind> recorded = pending_.last_boundary_kind();
      pending_.eligible_boundary() && recorded) {
    kind = *recorded;
  }
  log().debug("Word-count settle: {} words quiet for {}ms \u2014 dispatching {} [buffer_age={}ms]",
              pending_.approx_word_count(), settle_ms, wire_value(kind), age_ms());
  // Stops a waiting comma task from firing as well, on whatever the buffer holds after this
  // dispatch.
  cancel_soft_punct_dispatch();
  dispatch_fn_(kind);
}

// ---------------------------------------------------------------------------
// Maximum-age loop

awaitable<void> DispatchScheduler::max_age_timer_loop(base::CancelToken token) {
  // Nothing caught: a failing pass ends the loop, and the session's stop
  // collects its outcome.
  for (;;) co_await max_age_pass(token);
}

// One round of the age check. It either finds a reason to wait, sleeps and returns, or commits;
// each way out has awaited a sleep, so the loop yields between rounds. Returning after a wait
// makes the next round start over with the present age, pause state and text. The limit is fixed
// for the round, so a change of pause state counts from the next one.
awaitable<void> DispatchScheduler::max_age_pass(base::CancelToken token) {
  const std::int64_t max_age = current_max_age_ms();
  const auto rest = [&](std::int64_t ms) { return sleep_computed(ms, max_age, token); };

  if (blank()) {
    co_await rest(max_age);
    co_return;
  }
  // At a limit of 3000 and an age of 1200 it sleeps 1800 and then measures again, since the buffer
  // may have been committed and reopened meanwhile.
  if (const std::int64_t remaining = max_age - age_ms(); remaining > 0) {
    co_await rest(remaining);
    co_return;
  }

  const DispatchSettings s = bd_.settings();
  std::int64_t stable_age = since_last_append_ms();
  if (pending_.last_append_was_continuation() && s.in_word_continuation_hold_ms > 0 &&
      stable_age < s.in_word_continuation_hold_ms) {
    const std::int64_t deadline = now() + s.in_word_continuation_hold_ms;
    // Polls for the end of a split word, at most for the configured hold. The stable age is then
    // measured again, as the append that ended the word has reset it.
    while (pending_.last_append_was_continuation()) {
      if (now() >= deadline) break;
      co_await sleep(kPollMs, token);
    }
    stable_age = since_last_append_ms();
  }

  // Bounds the waits for quiet during steady speech. With a limit of 3000 and an overrun of 1500
  // the ceiling is 4500; at age 4400, with 300 ms of quiet still missing, the wait is min(300,
  // 100) = 100.
  const std::int64_t overrun_ceiling = max_age + s.max_age_speaking_overrun_ms;
  if (stable_age < s.in_word_continuation_hold_ms && age_ms() < overrun_ceiling) {
    co_await rest(std::min(s.in_word_continuation_hold_ms - stable_age, overrun_ceiling - age_ms()));
    co_return;
  }
  if (stable_age < s.pending_stable_ms) {
    // When not speaking, the wait for stability has no ceiling, as tokens should soon stop. While
    // speaking they may keep coming, so past the overrun ceiling the pass goes on without it.
    if (session_.pause_state != PauseState::SPEAKING) {
      co_await rest(s.pending_stable_ms - stable_age);
      co_return;
    }
    if (age_ms() < overrun_ceiling) {
      co_await rest(std::min(s.pending_stable_ms - stable_age, overrun_ceiling - age_ms()));
      co_return;
    }
  }

  const std::u32string text = pending_text();
  const std::int64_t age_now = age_ms();
  const std::int64_t hard_ceiling = 2 * max_age;
  // A fragment is held in two steps: first until the grace ceiling, then while the last append is
  // under 150 ms old and the age is below twice the limit. After that it no longer delays the
  // commit.
  if (bd_.should_defer_dispatch_for_fragment(text)) {
    const std::int64_t grace_ceiling = max_age + s.max_age_fragment_grace_ms;
    if (age_now < grace_ceiling) {
      co_await rest(grace_ceiling - age_now);
      co_return;
    }
    const std::int64_t since_last = since_last_append_ms();
    if (since_last < kFragmentQuietMs && age_now < hard_ceiling) {
      co_await rest(std::min(kFragmentQuietMs - since_last, hard_ceiling - age_now));
      co_return;
    }
  }

  // This outside hold has no age ceiling here: while it reports true, the pass polls and does not
  // commit.
  if (hold_active_fn_ && hold_active_fn_()) {
    co_await sleep(kPollMs, token);
    co_return;
  }

  if (bd_.is_any_hold_active_for(stripped_raw()) && age_now < hard_ceiling) {
    const std::u32string pending_string = stripped(text);
    // Command prefixes and unit holds can be settled by the next word, so they are polled every 50
    // ms. Other holds sleep out the rest of the hard ceiling: at a limit of 3000 and an age of
    // 3200, that is 2800. From 6000 on, no detector hold delays the commit.
    const bool tier_one = !pending_string.empty() &&
                          (bd_.matches_command_prefix(pending_string) || bd_.is_unit_hold_active_for(pending_string));
    if (tier_one) {
      co_await sleep(kPollMs, token);
    } else {
      co_await rest(hard_ceiling - age_now);
    }
    co_return;
  }

  if (bd_.has_unclosed_brackets(text) && age_now < hard_ceiling) {
    co_await rest(hard_ceiling - age_now);
    co_return;
  }

  log().debug("Max age triggered for pending buffer ({}ms, threshold={}ms, pause={})", age_ms(), max_age,
              wire_value(session_.pause_state));
  word_split_dispatch_fn_();
  // Leaves time before the next round, which matters when the dispatch function kept the buffer:
  // its age is still over the limit, and the next round would otherwise try again at once.
  co_await sleep(kPollMs, token);
}

}  // namespace corvane
