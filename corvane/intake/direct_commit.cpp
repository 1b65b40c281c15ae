/*
 * Cuts the pending buffer into a commit at once and hands it to the sink, either whole or, at
 * maximum age, as a head whose rest goes back into the buffer. Both routes end in
 * dispatch_or_commit_direct, which keeps a fixed order: cancel the pause dispatch, run the hook,
 * build, stamp, hand over, reset. The maximum-age route prepares the head before that call and
 * seeds the rest after it, because the call empties the buffer.
 */
#include "corvane/intake/direct_commit.h"

#include <stdexcept>
#include <tuple>

#include "base/unicode.h"
#include "corvane/config/engine_log.h"

namespace corvane {

namespace uc = base::unicode;

DirectCommitter::DirectCommitter(CommitSource& source, CommitSink& sink, std::function<void()> cancel_pause_dispatch,
                                 std::function<bool()> max_age_hold_says_wait, LiveCommitHooks* hooks)
    : source_(source),
      sink_(sink),
      cancel_pause_dispatch_(std::move(cancel_pause_dispatch)),
      max_age_hold_says_wait_(std::move(max_age_hold_says_wait)),
      hooks_(hooks) {
  if (!cancel_pause_dispatch_) throw std::invalid_argument("direct commits need the pause dispatch's cancel");
}

void DirectCommitter::dispatch_or_commit_direct(std::optional<BoundaryKind> kind, std::u32string_view head_lookahead) {
  cancel_pause_dispatch_();
  if (uc::strip(source_.pending_raw_text()).empty()) return;
  if (hooks_) hooks_->before_live_commit();
  InjectCommit commit = source_.build_commit(kind);
  commit.head_lookahead = std::u32string(head_lookahead);
  if (hooks_) hooks_->stamp_live_commit(commit, head_lookahead);
  // Read before the move below, after which the commit can no longer be relied on to hold them for
  // the log line.
  const std::string commit_id = commit.commit_id;
  const std::int64_t buffer_age_ms = commit.buffer_age_ms_at_dispatch;
  const std::int64_t words = commit.word_count;
  const std::string_view boundary = wire_value(commit.boundary_kind);
  // Handed on first: a hand-over that fails leaves the words in the buffer.
  sink_.accept(std::move(commit));
  source_.reset_buffer_and_holds();
  engine_log::logger().info("Direct commit dispatched {} [buffer_age={}ms, {} words, boundary={}]", commit_id,
                            buffer_age_ms, words, boundary);
}

void DirectCommitter::max_age_dispatch_with_word_split() {
  const std::u32string raw = source_.pending_raw_text();
  if (uc::strip(raw).empty()) return;
  if (max_age_hold_says_wait_ && max_age_hold_says_wait_()) return;
  // Read ahead of the commit, because the reset clears the buffer it describes.
  const bool ends_turn = source_.pending_at_turn_end();
  auto [head, rest] = source_.split_at_last_punctuation(raw);
  const bool at_mark = !rest.empty();
  // A mark at the very end leaves no rest, so the word split is tried; if that leaves none either,
  // the whole buffer goes.
  if (!at_mark) std::tie(head, rest) = source_.split_at_word_boundary(raw);
  if (rest.empty()) {
    dispatch_or_commit_direct();
    return;
  }
  source_.prepare_split_commit(head);
  dispatch_or_commit_direct(std::nullopt, uc::strip(rest));
  source_.seed_held_back(rest, ends_turn);
  source_.restamp_starter_hold_for_held_back(rest);
  if (at_mark) {
    engine_log::logger().debug("Max-age punct-split");
  } else if (!uc::strip(rest).empty()) {
    engine_log::logger().debug("Max-age word-split");
  }
}

}  // namespace corvane
