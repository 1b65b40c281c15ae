#include "corvane/session/engine_caret.h"

namespace corvane {

void EngineCaretTracker::update_caret(std::u32string_view text_before, std::u32string_view text_after,
                                      std::string_view field_key, std::string_view observed_after_commit_id) {
  std::lock_guard lock(mutex_);
  has_reading_ = true;
  text_before_ = text_before;
  text_after_ = text_after;
  field_key_ = field_key;
  observed_after_commit_id_ = observed_after_commit_id;
}

CaretContextSummary EngineCaretTracker::context_for_commit() const {
  std::lock_guard lock(mutex_);
  return CaretContextSummary{has_reading_ ? "caret" : "none", "unknown"};
}

std::u32string EngineCaretTracker::text_before() const {
  std::lock_guard lock(mutex_);
  return text_before_;
}

}  // namespace corvane
