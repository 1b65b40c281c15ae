#pragma once
// The command hold of the endpointed streaming path: when the provider's end
// of turn cuts a spoken command from its argument ("select" before its
// target, "start numbered" before "list"), the buffer is kept uncommitted
// and one task on the loop polls it every 50 ms. The hold ends when the
// buffer empties (the completing turn committed the command), when the
// buffer stops being a command worth holding (its argument arrived, and the
// next end of turn commits it), when its window passes (a strict prefix of
// a multi-word command is dropped, anything else is committed as text), or
// when it is cancelled. Each hold is resolved once: the held turn's
// deferred report goes to the resolve hook.
//
// Times are on the injected monotonic clock (the buffer's append stamps
// are taken on the same one), so a wall-clock step never stretches a hold.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/intake/sync_slice_holds.h"
#include "corvane/records/models.h"
#include "corvane/turns/held_turn_carry.h"

namespace corvane {

class CommandHold {
 public:
  static constexpr std::int64_t kPollMs = 50;
  static constexpr std::int64_t kFreshMs = 500;
  static constexpr std::int64_t kPendingMaxMs = 3000;

  struct Setup {
    PendingBufferManager* manager = nullptr;
    CommitBoundaryDetector* detector = nullptr;
    base::TaskGroup* tasks = nullptr;
    DispatchClock clock = {};
    // The base window in ms; 0 switches holds off.
    std::function<std::int64_t()> window_ms = {};
    // The registry's multi-word trigger phrases.
    std::function<std::vector<std::u32string>()> multi_word_phrases = {};
    // Commits the buffer with the kind (the direct commit).
    std::function<void(BoundaryKind)> commit = {};
    // The recognition client still owes transcript for audio already
    // spoken; absent for clients that cannot tell.
    std::function<bool()> has_pending_audio = {};
    // A hold that dropped its words: the session's counter, its new value.
    std::function<std::int64_t()> count_drop = {};
    // The hold has ended; `dropped` when its words were not committed.
    std::function<void(const HeldTurnCarry& carry, bool dropped)> on_resolved = {};
    // Sync-slice recognition: its own hold rule, a shorter window for a
    // selection that may still grow into a range, and its commit. Without
    // `sync`, or while `sync_slice` answers false, the streaming rules hold.
    SyncSliceHolds* sync = nullptr;
    std::function<bool()> sync_slice = {};
    std::function<std::int64_t()> optional_range_window_ms = {};
  };

  // Throws std::invalid_argument when the buffer, the detector, the task
  // group, the clock, the window or the commit is missing.
  explicit CommandHold(Setup setup);
  CommandHold(const CommandHold&) = delete;
  CommandHold& operator=(const CommandHold&) = delete;

  // Whether a hold keeps the buffer instead of committing it.
  bool should_wait(std::u32string_view pending_stripped) const;
  // The base window; 0 when holds are off.
  std::int64_t window_ms() const { return setup_.window_ms(); }
  // The window a hold of `pending_stripped` gets.
  std::int64_t window_ms(std::u32string_view pending_stripped) const;
  // Only a strict prefix of a multi-word command (droppable).
  bool is_pure_incomplete_command_phrase(std::u32string_view text) const;

  // A hold task exists and has not finished.
  bool armed() const;
  // The maximum-age commit leaves the buffer to this hold: while a hold is
  // armed, and with sync slices also while the hold rule says the buffer's
  // command still waits for its argument, armed or not (typed before its
  // argument, a parameterized command can never run).
  bool keeps_buffer_from_max_age() const;
  // Arms a hold for the turn `token` ends; an earlier hold is resolved
  // first.
  void schedule(const SttToken& token);
  // Ends the hold from outside; without `reconcile_held_turn` its carry is
  // dropped unresolved.
  void cancel(bool reconcile_held_turn = true);
  // Hands the carry to the resolve hook once per hold.
  void resolve(bool dropped);

  const std::optional<HeldTurnCarry>& carry() const { return carry_; }

 private:
  boost::asio::awaitable<void> run(base::CancelToken token);
  boost::asio::awaitable<void> poll(base::CancelToken token);
  std::u32string buffer_text() const;
  bool in_sync_slice() const { return setup_.sync && setup_.sync_slice && setup_.sync_slice(); }
  // The words leave, as command or text; or nothing of them does.
  void commit_held(std::u32string_view text);
  void drop_held_words();

  Setup setup_;
  base::TaskHandle task_;
  std::optional<HeldTurnCarry> carry_;
};

}  // namespace corvane
