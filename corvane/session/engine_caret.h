#pragma once
// The engine's own holders of the text around the caret: the last caret
// reading the app pushed (what the next commit would land after) and the
// cross-commit tail the commit path formats against. `CaretContextSync`
// drives both from the `context.caret` and `context.sync_tail` commands.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "corvane/commit/caret_context.h"

namespace corvane {

// The last caret reading. Guarded by its own lock: the commit path may read
// it from another thread.
class EngineCaretTracker final : public CaretContextTrackerPort {
 public:
  void update_caret(std::u32string_view text_before, std::u32string_view text_after, std::string_view field_key,
                    std::string_view observed_after_commit_id) override;
  // Source "caret" once a reading arrived, "none" before; no injection is
  // bridged onto a reading in this engine, so the boundary stays "unknown".
  CaretContextSummary context_for_commit() const override;
  // The text before the caret of the last reading (empty before any).
  std::u32string text_before() const;

 private:
  mutable std::mutex mutex_;
  bool has_reading_ = false;
  std::u32string text_before_;
  std::u32string text_after_;
  std::string field_key_;
  std::string observed_after_commit_id_;
};

// The cross-commit tail: the text believed to precede the caret, at most
// `kInjectedTailChars` characters. Changed on the event loop only.
class EngineInjectedTail final : public InjectedTailPort {
 public:
  bool has_processed_commit() const override { return processed_commit_; }
  // Copies a sentence stop, colon or line break the user typed at the caret
  // onto the tail, once the reading has caught up with the tail.
  void absorb_caret_terminator(std::u32string_view text_before) override;
  void restore_prior_hold_tail(std::u32string_view text_before) override;
  void set_injected_tail(std::u32string tail) override;

  const std::u32string& injected_tail() const { return tail_; }
  void mark_commit_processed() { processed_commit_ = true; }
  // Back to the state of a new session: no tail, no commit processed.
  void reset();

 private:
  std::u32string tail_;
  bool processed_commit_ = false;
};

// True when `caret_body` (folded, without white space) ends with the last
// 8 characters of `tail` (folded, without white space); an empty anchor
// answers true.
bool caret_has_caught_up(std::u32string_view caret_body, std::u32string_view tail);

}  // namespace corvane
