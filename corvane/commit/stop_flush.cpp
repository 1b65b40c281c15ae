#include "corvane/commit/stop_flush.h"

#include <utility>
#include <vector>

#include "base/unicode.h"
#include "corvane/commands/list_context.h"
#include "corvane/commit/commit_log.h"
#include "corvane/text/text_folding.h"
#include "corvane/text/text_tokens.h"

namespace corvane {
namespace {

namespace uc = base::unicode;
using commit_log::logger;

bool blank(std::u32string_view text) { return uc::strip(text).empty(); }

}  // namespace

std::u32string join_streamed_text(std::u32string_view head, std::u32string_view tail) {
  std::u32string out(head);
  if (!out.empty() && !tail.empty() && !uc::is_whitespace(out.back()) && !uc::is_whitespace(tail.front())) out += U' ';
  out += tail;
  return out;
}

bool same_words(std::u32string_view left, const std::optional<std::u32string>& right) {
  return right && folded_word_pieces(left) == folded_word_pieces(*right);
}

ListSnapshot list_snapshot_for_turn_start(const ListStateTracker& live, std::u32string_view text_before_turn) {
  if (live.is_active()) return live.snapshot();
  ListStateTracker fresh;
  adopt_visible_list(fresh, text_before_turn);
  return fresh.snapshot();
}

void SupersededTurnTail::absorb_partial(std::u32string_view text) { streamed_text = join_streamed_text(streamed_text, text); }

std::u32string SupersededTurnTail::text_for_final(const SttToken& token) const {
  const std::u32string_view turn_text = token.turn_text ? uc::strip(*token.turn_text) : std::u32string_view();
  if (!turn_text.empty() && same_words(streamed_text, token.streamed_turn_text)) return std::u32string(turn_text);
  return join_streamed_text(streamed_text, token.text);
}

bool StopFlush::should_defer_stop_flush() const {
  if (!host_.final_only_commits() || blank(host_.pending_raw_text())) return false;
  return host_.pause_policy_on();
}

std::optional<std::int64_t> StopFlush::defer_stop_flush() {
  if (!should_defer_stop_flush()) return std::nullopt;
  host_.set_stop_flush_deferred(true);
  return host_.pending_word_count();
}

void StopFlush::flush_pending_on_stop() {
  if (blank(host_.pending_raw_text())) return;
  logger().info("Stop flush committing pending direct text [words={}]", host_.pending_word_count());
  if (host_.dez_endpointing()) host_.note_turn_end();
  host_.commit_direct_manual();
}

void StopFlush::reset_pending_after_stop() {
  host_.reset_buffer_and_holds();
  host_.reset_list();
  host_.set_stop_flush_deferred(false);
}

void StopFlush::hold_deferred_stop_words() {
  const std::u32string streamed = host_.pending_raw_text();
  if (!blank(streamed)) {
    logger().info("Holding {} deferred stop word(s) for the forced final \u2014 new session started first",
                  host_.pending_word_count());
    const std::lock_guard lock(mutex_);
    tail_ = SupersededTurnTail{host_.current_client(), streamed};
  }
  host_.reset_buffer_and_holds();
  host_.set_stop_flush_deferred(false);
}

std::optional<SupersededTurnTail> StopFlush::take_tail() {
  const std::lock_guard lock(mutex_);
  return std::exchange(tail_, std::nullopt);
}

std::optional<SupersededTurnTail> StopFlush::superseded_tail() const {
  const std::lock_guard lock(mutex_);
  return tail_;
}

void StopFlush::release_superseded_tail() {
  if (std::optional<SupersededTurnTail> tail = take_tail()) commit_released(*tail);
}

void StopFlush::commit_released(const SupersededTurnTail& tail) {
  logger().info("Committing held stop words as streamed \u2014 the stopped session's final did not arrive first");
  commit_orphan_text(tail.streamed_text, std::nullopt, host_.dez_endpointing());
}

void StopFlush::on_next_session_start() {
  release_superseded_tail();
  if (host_.stop_flush_deferred()) {
    hold_deferred_stop_words();
  } else {
    flush_pending_on_stop();
  }
}

void StopFlush::catch_up_pending_after_drain(const void* client_at_stop, bool stop_flush_deferred,
                                             const std::string& session_id) {
  if (host_.current_client() == client_at_stop) {
    flush_pending_on_stop();
    if (stop_flush_deferred) reset_pending_after_stop();
    return;
  }
  std::optional<SupersededTurnTail> mine;
  {
    const std::lock_guard lock(mutex_);
    if (tail_ && tail_->stt_client == client_at_stop) mine = std::exchange(tail_, std::nullopt);
  }
  if (mine) {
    // The drain ended, so that take's final is not coming.
    commit_released(*mine);
    return;
  }
  logger().info("Skipping pending-buffer catch-up for session_id={} \u2014 a new session already started and owns the buffer",
                session_id);
}

void StopFlush::commit_stale_session_token(const SttToken& token, const void* stt_client) {
  std::u32string text = token.text;
  {
    const std::lock_guard lock(mutex_);
    if (tail_ && tail_->stt_client == stt_client) {
      if (!token.is_final) {
        tail_->absorb_partial(token.text);
        return;
      }
      text = tail_->text_for_final(token);
      tail_.reset();
    }
  }
  std::optional<InjectCommit> commit =
      orphan_commit(text, token.upstream_spellcheck, token.is_final && host_.dez_endpointing());
  if (!commit) return;
  host_.judge_superseded_final(*commit, token, stt_client);
  host_.hand_over_orphan(std::move(*commit));
}

void StopFlush::commit_orphan_text(std::u32string_view text, std::optional<ProxySpellcheck> upstream_spellcheck,
                                   bool ends_turn) {
  if (std::optional<InjectCommit> commit = orphan_commit(text, std::move(upstream_spellcheck), ends_turn)) {
    host_.hand_over_orphan(std::move(*commit));
  }
}

std::optional<InjectCommit> StopFlush::orphan_commit(std::u32string_view text,
                                                     std::optional<ProxySpellcheck> upstream_spellcheck,
                                                     bool ends_turn) const {
  const std::u32string_view stripped = uc::strip(text);
  if (stripped.empty()) return std::nullopt;
  InjectCommit commit;
  commit.session_id = host_.orphan_session_id();
  commit.boundary_kind = BoundaryKind::MANUAL;
  if (uc::is_whitespace(text.front())) {
    commit.final_text = text;
  } else {
    commit.final_text = U" ";
    commit.final_text += stripped;
  }
  commit.char_count = static_cast<std::int64_t>(commit.final_text.size());
  commit.word_count = static_cast<std::int64_t>(count_words(stripped));
  commit.upstream_spellcheck = std::move(upstream_spellcheck);
  commit.at_turn_end = ends_turn;
  logger().info("Committing trailing STT text from a superseded session [words={}]", commit.word_count);
  return commit;
}

}  // namespace corvane
