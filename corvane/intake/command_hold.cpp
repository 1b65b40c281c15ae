/*
 * Keeps an unfinished spoken command in the pending buffer and settles whether its words are
 * committed, dropped or left for the next turn. schedule() ends an earlier hold, stores the turn
 * in carry_ and spawns run(), which wraps the polling loop in poll(). The loop rereads the buffer
 * after each sleep, so text that arrives meanwhile changes the outcome. Its exits and cancel()
 * share carry_, which resolve() empties before reporting. in_sync_slice() is asked afresh at each
 * decision, so the rules in force can change during a hold.
 */
#include "corvane/intake/command_hold.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/prefix_matcher.h"
#include "corvane/config/engine_log.h"
#include "corvane/intake/command_hold_rules.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;
using boost::asio::awaitable;

namespace {

// The text logger: its lines are about the held words (which they give by
// shape only).
const base::log::Logger& log() { return engine_log::text_logger(); }

}  // namespace

CommandHold::CommandHold(Setup setup) : setup_(std::move(setup)) {
  // The hooks not tested here may stay empty: each is checked before it is called.
  if (!setup_.manager || !setup_.detector || !setup_.tasks || !setup_.clock.monotonic_ms || !setup_.clock.sleep_ms ||
      !setup_.window_ms || !setup_.commit) {
    throw std::invalid_argument("the command hold needs the buffer, detector, tasks, clock, window and commit");
  }
}

std::u32string CommandHold::buffer_text() const {
  return std::u32string(uc::strip(setup_.manager->pending().raw_text));
}

bool CommandHold::should_wait(std::u32string_view pending_stripped) const {
  if (in_sync_slice()) return setup_.sync->should_wait(pending_stripped);
  return buffer_is_incomplete_command(*setup_.detector, pending_stripped);
}

std::int64_t CommandHold::window_ms(std::u32string_view pending_stripped) const {
  const std::int64_t base = setup_.window_ms();
  if (in_sync_slice() && setup_.optional_range_window_ms &&
      setup_.sync->select_awaiting_optional_range(pending_stripped)) {
    // The shorter window can only reduce the base: with a base of 300, a range window of 400 still
    // gives 300.
    return std::min(setup_.optional_range_window_ms(), base);
  }
  return base;
}

void CommandHold::drop_held_words() {
  setup_.manager->reset();
  setup_.detector->reset_all_holds();
  resolve(true);
}

void CommandHold::commit_held(std::u32string_view text) {
  if (in_sync_slice()) {
    setup_.sync->commit_parameterized_or_text(text);
  } else {
    // The streaming commit takes the buffer as it stands; `text` is used by the sync path alone.
    setup_.commit(BoundaryKind::HARD_PAUSE);
  }
}

bool CommandHold::is_pure_incomplete_command_phrase(std::u32string_view text) const {
  // A multi-word parameterized starter ("go to") is never dropped, though it
  // also begins longer commands.
  if (setup_.detector->ends_with_command_starter_phrase(text)) return false;
  // With no word limit, extra words count too: the comparison below starts at the first word, so
  // "please start numbered" is no prefix of "start numbered list".
  const std::vector<std::u32string> words =
      commands::leading_phrase_words(text, std::numeric_limits<std::size_t>::max());
  if (words.size() < 2) return false;
  if (!setup_.multi_word_phrases) return false;
  for (const std::u32string& phrase : setup_.multi_word_phrases()) {
    const std::vector<std::u32string> phrase_words = whitespace_words(uc::to_lower(phrase));
    // Strictly fewer words are required: "start numbered" (2) matches "start numbered list" (3),
    // while the full phrase does not and so is not droppable.
    if (words.size() < phrase_words.size() && std::equal(words.begin(), words.end(), phrase_words.begin())) {
      return true;
    }
  }
  return false;
}

bool CommandHold::armed() const { return task_.valid() && !task_.done(); }

bool CommandHold::keeps_buffer_from_max_age() const {
  if (in_sync_slice()) {
    const std::u32string text = buffer_text();
    if (!text.empty() && should_wait(text)) return true;
  }
  return armed();
}

void CommandHold::schedule(const SttToken& token) {
  cancel();
  // The carry is stored after cancel(), which would resolve it as the old hold's, and before the
  // spawn, so the new task finds it.
  carry_ = HeldTurnCarry{token, buffer_text()};
  task_ = setup_.tasks->spawn("dez_command_hold", [this](base::CancelToken t) { return run(std::move(t)); });
}

void CommandHold::cancel(bool reconcile_held_turn) {
  // task_ is emptied before the cancellation, so armed() is already false when the resolve hook
  // runs.
  const base::TaskHandle task = std::exchange(task_, base::TaskHandle());
  if (task.valid() && !task.done()) task.cancel();
  if (reconcile_held_turn) {
    resolve(false);
  } else {
    carry_.reset();
  }
}

void CommandHold::resolve(bool dropped) {
  // Taking the carry out first makes a second call, even one from inside the hook, do nothing.
  std::optional<HeldTurnCarry> carry = std::exchange(carry_, std::nullopt);
  if (!carry || !setup_.on_resolved) return;
  setup_.on_resolved(*carry, dropped);
}

awaitable<void> CommandHold::run(base::CancelToken token) {
  std::exception_ptr failure;
  try {
    co_await poll(token);
  } catch (...) {
    failure = std::current_exception();
  }
  // A cancelled run may finish after schedule() has stored a newer task; comparing tokens keeps it
  // from clearing that handle.
  if (task_.valid() && task_.token() == token) task_ = base::TaskHandle();
  // Whoever cancelled resolves. A failure ends the task with it; its carry
  // waits for the next cancel, which resolves it.
  if (failure && !base::is_cancellation(failure)) std::rethrow_exception(failure);
}

awaitable<void> CommandHold::poll(base::CancelToken token) {
  const std::int64_t window = window_ms(buffer_text());
  const std::int64_t start = setup_.clock.monotonic_ms();
  std::int64_t deadline = start + window;
  const std::int64_t hard_deadline = start + 2 * window;
  // For a window of 1000 the three limits fall at 1000, 2000 and 3000 ms after the start; for 2000
  // they fall at 2000, 4000 and 4000.
  const std::int64_t pending_deadline = start + std::max<std::int64_t>(2 * window, kPendingMaxMs);
  for (;;) {
    co_await setup_.clock.sleep_ms(kPollMs, token);
    const std::u32string text = buffer_text();
    if (text.empty()) {
      resolve(false);
      co_return;
    }
    // The argument arrived. On the streaming path the next end of turn
    // commits the whole command; sync slices have no end of turn.
    if (!should_wait(text)) {
      if (in_sync_slice()) setup_.sync->commit_parameterized_or_text(text);
      resolve(false);
      co_return;
    }
    const std::int64_t now = setup_.clock.monotonic_ms();
    if (now < deadline) continue;
    if (now - setup_.manager->last_append_mono_ms() < kFreshMs && now < hard_deadline) {
      // Recent words extend the hold: with a window of 1000 and the last append at 800, the check
      // at 1000 moves the deadline to 1500, where the words are 700 ms old and no longer count as
      // fresh.
      deadline = std::min(now + kFreshMs, hard_deadline);
      continue;
    }
    if (now < pending_deadline && setup_.has_pending_audio) {
      bool pending = false;
      try {
        pending = setup_.has_pending_audio();
      } catch (...) {
        // A probe that throws counts as no pending audio, so a failing client cannot prolong the
        // hold.
        log().debug("STT pending-audio probe failed\n{}", base::describe_failure(std::current_exception()));
      }
      if (pending) {
        // Extends by one poll at a time, so the probe is asked again and the hold ends soon after
        // the audio is transcribed.
        deadline = std::min(now + kPollMs, pending_deadline);
        continue;
      }
    }
    break;
  }

  const std::u32string final_text = buffer_text();
  const bool sync_drop = in_sync_slice() && setup_.sync->should_drop_held_command(final_text);
  if (sync_drop || is_pure_incomplete_command_phrase(final_text)) {
    const std::int64_t drops = setup_.count_drop ? setup_.count_drop() : 0;
    if (sync_drop) {
      log().warning(
          "Sync command holdback expired ({}ms) \u2014 dropping incomplete parameterized command {} (not "
          "injecting; dez_pure_incomplete_command_drops={})",
          window, base::text_shape(final_text), drops);
    } else {
      log().warning(
          "DEZ command holdback expired ({}ms) \u2014 dropping pure incomplete command prefix {} "
          "(dez_pure_incomplete_command_drops={})",
          window, base::text_shape(final_text), drops);
    }
    // This resolves the carry as dropped, so no further resolve follows.
    drop_held_words();
    co_return;
  }
  log().info("DEZ command holdback expired ({}ms) \u2014 no argument arrived, finalizing {} as text", window,
             base::text_shape(final_text));
  commit_held(final_text);
  resolve(false);
}

}  // namespace corvane
