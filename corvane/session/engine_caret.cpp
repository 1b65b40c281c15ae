#include "corvane/session/engine_caret.h"

#include <utility>

#include "base/unicode.h"

namespace corvane {
namespace {

constexpr std::size_t kCaretCatchUpChars = 8;

std::u32string_view strip_spaces_and_tabs_right(std::u32string_view text) {
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\t')) text.remove_suffix(1);
  return text;
}

std::u32string folded_without_whitespace(std::u32string_view text) {
  std::u32string kept;
  for (char32_t c : text) {
    if (!base::unicode::is_whitespace(c)) kept.push_back(c);
  }
  return base::unicode::case_fold(kept);
}

bool is_line_break(char32_t c) { return c == U'\r' || c == U'\n'; }
bool is_sentence_stop(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

}  // namespace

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

bool caret_has_caught_up(std::u32string_view caret_body, std::u32string_view tail) {
  std::u32string anchor = folded_without_whitespace(tail);
  if (anchor.empty()) return true;
  if (anchor.size() > kCaretCatchUpChars) anchor = anchor.substr(anchor.size() - kCaretCatchUpChars);
  const std::u32string body = folded_without_whitespace(caret_body);
  return body.size() >= anchor.size() && body.compare(body.size() - anchor.size(), anchor.size(), anchor) == 0;
}

void EngineInjectedTail::absorb_caret_terminator(std::u32string_view text_before) {
  const std::u32string_view reading = strip_spaces_and_tabs_right(text_before);
  if (reading.empty()) return;
  const char32_t mark = reading.back();
  if (!is_sentence_stop(mark) && mark != U':' && !is_line_break(mark)) return;
  const std::u32string_view stripped = strip_spaces_and_tabs_right(tail_);
  if (!caret_has_caught_up(reading.substr(0, reading.size() - 1), stripped)) return;
  if (is_line_break(mark)) {
    if (!tail_.empty() && is_line_break(tail_.back())) return;
  } else if (!stripped.empty() && (stripped.back() == mark || is_sentence_stop(stripped.back()))) {
    return;
  }
  std::u32string joined(stripped);
  joined.push_back(mark);
  tail_ = injected_tail_of(joined);
}

void EngineInjectedTail::restore_prior_hold_tail(std::u32string_view text_before) {
  tail_ = injected_tail_of(text_before);
}

void EngineInjectedTail::set_injected_tail(std::u32string tail) { tail_ = std::move(tail); }

void EngineInjectedTail::reset() {
  tail_.clear();
  processed_commit_ = false;
}

}  // namespace corvane
