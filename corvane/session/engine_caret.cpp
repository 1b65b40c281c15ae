/*
 * Keeps the last caret reading and the texts injected since, so that a commit's summary shows what
 * now stands before the caret. A new reading clears the bridged texts, so none counts twice. The
 * methods share one mutex, held for a whole update or copy.
 */
#include "corvane/session/engine_caret.h"

#include "base/unicode.h"

namespace corvane {

void EngineCaretTracker::update_caret(std::u32string_view text_before, std::u32string_view text_after,
                                      std::string_view field_key, std::string_view observed_after_commit_id) {
  std::lock_guard lock(mutex_);
  has_reading_ = true;
  text_before_ = text_before;
  text_after_ = text_after;
  field_key_ = field_key;
  observed_after_commit_id_ = observed_after_commit_id;
  // The reading already shows what was injected before it.
  bridged_.clear();
}

CaretContextSummary EngineCaretTracker::context_for_commit() const {
  std::lock_guard lock(mutex_);
  // Texts recorded before the first reading do not show here, and that reading clears them.
  if (!has_reading_) return CaretContextSummary{"none", "unknown"};
  CaretContextSummary summary{bridged_.empty() ? "caret" : "mixed", "unknown", text_before_, text_after_};
  // With the reading "take " and the injections "two " and "pills", text_before becomes "take two
  // pills".
  for (const std::u32string& text : bridged_) summary.text_before += text;
  return summary;
}

void EngineCaretTracker::record_injected(std::u32string_view text, std::string_view) {
  if (base::unicode::strip(text).empty()) return;
  std::lock_guard lock(mutex_);
  bridged_.emplace_back(text);
  while (bridged_.size() > kMaxBridged) bridged_.pop_front();
}

std::u32string EngineCaretTracker::text_before() const {
  std::lock_guard lock(mutex_);
  return text_before_;
}

}  // namespace corvane
