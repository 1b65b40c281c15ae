#pragma once
// What becomes of words left at a session stop: committed at once as a
// manual commit, or, in final-only mode with pause reports on, left for the
// recogniser's forced final; when the next session starts first, they wait
// as the stopped take's superseded tail, which that take's later tokens
// extend or resolve. Text of a superseded take becomes an orphan commit that
// leaves the live session's buffer, holds, list and turn state alone.
//
// The stop, start and catch-up steps run on the event loop; stale-session
// tokens arrive on the stopped client's thread, so the held tail is guarded
// by a mutex.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/commands/list_tracker.h"
#include "corvane/records/models.h"

namespace corvane {

// The list state a turn's reconcile replays its list commands from: the
// live tracker's while a list is open, else that of a fresh tracker seeded
// from the list visible before the turn. The live tracker is never seeded
// here (that would turn on list-marker repair for prose such as "2, out of
// 10"); the snapshot still carries the document's last item number.
ListSnapshot list_snapshot_for_turn_start(const ListStateTracker& live, std::u32string_view text_before_turn);

// Two runs of streamed words, a space added only when neither side has
// one at the join; nothing is trimmed.
std::u32string join_streamed_text(std::u32string_view head, std::u32string_view tail);
// The same words in the same order, case, punctuation, diacritics and
// spacing aside (a hyphenated compound counts as its parts); an absent
// right side never matches.
bool same_words(std::u32string_view left, const std::optional<std::u32string>& right);

// The words of a stopped take held for its final, bound to its client.
struct SupersededTurnTail {
  const void* stt_client = nullptr;
  std::u32string streamed_text;

  // Appends `text`, with a space only when neither side has one at the join.
  void absorb_partial(std::u32string_view text);
  // The final's turn text (stripped) when the held words are its streamed
  // words (case and punctuation aside), else the held words joined with the
  // final's text.
  std::u32string text_for_final(const SttToken& token) const;
};

// What the stop steps use of the engine.
class StopFlushHost {
 public:
  virtual ~StopFlushHost() = default;
  virtual std::u32string pending_raw_text() const = 0;
  virtual std::int64_t pending_word_count() const = 0;
  virtual bool final_only_commits() const = 0;
  // The current recognition client's pause-report policy is on (a client
  // without one counts as off).
  virtual bool pause_policy_on() const = 0;
  virtual bool dez_endpointing() const = 0;
  // Marks the buffer as a turn end.
  virtual void note_turn_end() = 0;
  // The direct commit of the whole buffer as a manual commit.
  virtual void commit_direct_manual() = 0;
  virtual void reset_buffer_and_holds() = 0;
  virtual void reset_list() = 0;
  // The engine's current recognition client, as an identity.
  virtual const void* current_client() const = 0;
  // The pending buffer's session id, else the live session's.
  virtual std::string orphan_session_id() const = 0;
  // Numbers the commit and hands it to the commit path, nothing else.
  virtual void hand_over_orphan(InjectCommit commit) = 0;
  // A commit built from a token of a superseded take's client, before its
  // hand-over: the cut that token closed is judged against that take.
  virtual void judge_superseded_final(InjectCommit& commit, const SttToken& token, const void* stt_client) {
    (void)commit;
    (void)token;
    (void)stt_client;
  }
  virtual bool stop_flush_deferred() const = 0;
  virtual void set_stop_flush_deferred(bool deferred) = 0;
};

class StopFlush {
 public:
  explicit StopFlush(StopFlushHost& host) : host_(host) {}

  // Final-only mode, pause reports on and words pending.
  bool should_defer_stop_flush() const;
  // When the flush should wait for the forced final: marks it deferred and
  // gives the pending word count.
  std::optional<std::int64_t> defer_stop_flush();
  void flush_pending_on_stop();
  void reset_pending_after_stop();
  void hold_deferred_stop_words();
  void release_superseded_tail();
  // The next session's start, before its client replaces the stopped one.
  void on_next_session_start();
  void catch_up_pending_after_drain(const void* client_at_stop, bool stop_flush_deferred,
                                    const std::string& session_id);
  // A token of a client that is no longer the engine's current one.
  void commit_stale_session_token(const SttToken& token, const void* stt_client);
  void commit_orphan_text(std::u32string_view text, std::optional<ProxySpellcheck> upstream_spellcheck = {},
                          bool ends_turn = false);

  std::optional<SupersededTurnTail> superseded_tail() const;

 private:
  std::optional<SupersededTurnTail> take_tail();
  // The orphan commit of `text`, or none when it is blank.
  std::optional<InjectCommit> orphan_commit(std::u32string_view text, std::optional<ProxySpellcheck> upstream_spellcheck,
                                            bool ends_turn) const;
  void commit_released(const SupersededTurnTail& tail);

  StopFlushHost& host_;
  mutable std::mutex mutex_;
  std::optional<SupersededTurnTail> tail_;
};

}  // namespace corvane
