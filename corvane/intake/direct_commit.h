#pragma once
// The immediate commit of the pending buffer, as the token path and the
// timers call it: the pause dispatch is cancelled, a stopped take's held
// words go out first, the commit is built from the buffer and stamped, the
// buffer and the boundary detector's holds are reset, and the commit goes to
// the sink, the commit path's entry. The maximum-age commit
// first cuts at the last punctuation mark or word boundary and keeps the
// rest pending, so a partial last word joins the next tokens and a spoken
// phrase ("full stop", "next line") is not formatted in two halves.
//
// The buffer manager and the detector sit behind CommitSource; everything is
// synchronous and runs on the engine's loop.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/records/models.h"

namespace corvane {

// Where a built commit goes: the commit path.
class CommitSink {
 public:
  virtual ~CommitSink() = default;
  virtual void accept(InjectCommit commit) = 0;
};

// What a direct commit needs of the buffer manager and the boundary
// detector.
class CommitSource {
 public:
  virtual ~CommitSource() = default;
  virtual std::u32string pending_raw_text() const = 0;
  virtual bool pending_at_turn_end() const = 0;
  // The commit of the whole buffer; none becomes the maximum-age kind. It
  // carries the buffer's age and last append time.
  virtual InjectCommit build_commit(std::optional<BoundaryKind> kind) = 0;
  // Empties the buffer and clears the command, unit and digit-slash holds.
  virtual void reset_buffer_and_holds() = 0;
  // (head, rest): the text through its last suitable mark and what follows;
  // (text, "") when no mark qualifies.
  virtual std::pair<std::u32string, std::u32string> split_at_last_punctuation(std::u32string_view text) const = 0;
  // (head, partial last word with the words before it that form or begin a
  // multi-word command or unit phrase with it), or (text, "").
  virtual std::pair<std::u32string, std::u32string> split_at_word_boundary(std::u32string_view text) const = 0;
  virtual void prepare_split_commit(std::u32string_view head) = 0;
  virtual void seed_held_back(std::u32string_view held_back, bool ends_turn) = 0;
  // Restarts the command-starter hold for text put back into the buffer.
  virtual void restamp_starter_hold_for_held_back(std::u32string_view held_back) = 0;
};

// What a live commit takes from the rest of the session as it is cut.
class LiveCommitHooks {
 public:
  virtual ~LiveCommitHooks() = default;
  // Before the commit is built: words a stopped take still holds go out
  // first, one number ahead of the live commit.
  virtual void before_live_commit() = 0;
  // The built commit's session stamps: the pause state, the last speech
  // frame, the sync-slice flag and, with turn replace on, its turn fields
  // (without turn replace it carries no look-ahead either).
  virtual void stamp_live_commit(InjectCommit& commit, std::u32string_view head_lookahead) = 0;
};

class DirectCommitter {
 public:
  // `cancel_pause_dispatch` is the scheduler's; `max_age_hold_says_wait`,
  // when set, tells the maximum-age commit to leave the buffer for an
  // engine-owned command hold (it is tried again 50 ms later). `hooks`,
  // when given, must outlive the committer.
  DirectCommitter(CommitSource& source, CommitSink& sink, std::function<void()> cancel_pause_dispatch,
                  std::function<bool()> max_age_hold_says_wait = {}, LiveCommitHooks* hooks = nullptr);

  // Nothing for a blank buffer.
  void dispatch_or_commit_direct(std::optional<BoundaryKind> kind = std::nullopt,
                                 std::u32string_view head_lookahead = {});
  void max_age_dispatch_with_word_split();

 private:
  CommitSource& source_;
  CommitSink& sink_;
  std::function<void()> cancel_pause_dispatch_;
  std::function<bool()> max_age_hold_says_wait_;
  LiveCommitHooks* hooks_;
};

}  // namespace corvane
