/*
 * Takes a commit through reformatting, clean-up, the seam join and closing, on a Work record that
 * carries the text and its command positions together. The typed tail kept here is what the next
 * commit is compared with. Closing works out the new tail but does not store it: the caller passes
 * the result to record_emitted, which moves the tail and the flags on. Between commits, readings
 * from the field can replace the tail or add a closing mark to it. Members that change this state
 * first check that they run on the event loop, if such a check is set.
 */
#include "corvane/commit/postprocess/commit_postprocessor.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"
#include "corvane/format/regex_formatter.h"

namespace corvane {
namespace {

namespace uc = base::unicode;
using postprocess::logger;
using postprocess::strip_spaces_and_tabs_right;

// Marks the app writes a lone spoken mark over.
constexpr std::u32string_view kOverwrittenTailMarks = U".,!?;:";

// Whitespace goes and case is folded, so different spacing, line breaks or capitals in the field
// do not count as a mismatch.
std::u32string folded_without_whitespace(std::u32string_view text) {
  std::u32string kept;
  for (const char32_t c : text) {
    if (!uc::is_whitespace(c)) kept.push_back(c);
  }
  return uc::case_fold(kept);
}

bool is_line_break(char32_t c) { return c == U'\r' || c == U'\n'; }
bool is_sentence_stop(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

std::int64_t whitespace_word_count(std::u32string_view text) {
  std::int64_t words = 0;
  bool in_word = false;
  for (const char32_t c : text) {
    const bool blank = uc::is_whitespace(c);
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

}  // namespace

// True when the caret text ends with the last CARET_CATCH_UP_CHARS folded characters of the tail:
// "Hx:\nno  pain" has caught up with "No pain", because "hx:nopain" ends with "nopain". An empty
// tail is caught up by definition.
bool caret_has_caught_up(std::u32string_view caret_body, std::u32string_view tail) {
  std::u32string anchor = folded_without_whitespace(tail);
  if (anchor.empty()) return true;
  if (anchor.size() > postprocess::CARET_CATCH_UP_CHARS) {
    anchor = anchor.substr(anchor.size() - postprocess::CARET_CATCH_UP_CHARS);
  }
  const std::u32string body = folded_without_whitespace(caret_body);
  // The size test has to come first: with a shorter body the subtraction would wrap and compare
  // would throw.
  return body.size() >= anchor.size() && body.compare(body.size() - anchor.size(), anchor.size(), anchor) == 0;
}

// The lambda holds the formatter by reference, so the formatter must outlive this object.
CommitPostProcessor::CommitPostProcessor(const RegexFormatter& formatter, NumberedListActive numbered_list_active)
    : CommitPostProcessor(
          [&formatter](std::u32string_view text, std::u32string_view preceding_text) {
            return formatter.format_tagged(text, /*skip_personal_dict=*/true, /*skip_disfluency=*/true,
                                           preceding_text);
          },
          std::move(numbered_list_active)) {}

CommitPostProcessor::CommitPostProcessor(Reformatter reformat, NumberedListActive numbered_list_active)
    : reformat_(std::move(reformat)), numbered_list_active_(std::move(numbered_list_active)) {}

// Throws only when on_loop_ is set and says no; without one, calls pass unchecked.
void CommitPostProcessor::require_loop(const char* operation) const {
  if (on_loop_ && !on_loop_()) {
    throw std::logic_error(std::string("commit post-processor: ") + operation + " called off the event loop");
  }
}

void CommitPostProcessor::reset() {
  require_loop("reset");
  injected_tail_.clear();
  last_commit_trailing_punct_is_command_ = false;
  last_commit_is_command_ = false;
  has_processed_commit_ = false;
  last_word_completion_.clear();
  pause_punct_stripped.clear();
  pause_period_restored = 0;
  // A new object instead of a clear, so whoever still shares the old counts keeps them unchanged.
  seam_mark_prepended = std::make_shared<MarkCounts>();
  boundary_decisions.clear();
}

void CommitPostProcessor::restore_prior_hold_tail(std::u32string_view text) {
  require_loop("restore_prior_hold_tail");
  injected_tail_ = injected_tail_of(text);
}

void CommitPostProcessor::set_injected_tail(std::u32string tail) {
  require_loop("set_injected_tail");
  // Cut before the comparison below, because the stored tail is cut as well; an over-long reading
  // would otherwise always look like an edit.
  std::u32string next = tail.size() > kInjectedTailChars ? injected_tail_of(tail) : std::move(tail);
  // The hop's addition belongs to the text we typed; once the field holds
  // something else (the clinician typed or edited), stripping a commit
  // against it could delete dictated letters.
  if (next != injected_tail_) last_word_completion_.clear();
  injected_tail_ = std::move(next);
}

// Adds to the tail a stop, colon or line break that the field shows and the tail lacks. Tail "no
// pain " with reading "no pain." becomes "no pain."; the tail's trailing blanks go before the mark
// is added.
void CommitPostProcessor::absorb_caret_terminator(std::u32string_view caret_before) {
  require_loop("absorb_caret_terminator");
  const std::u32string_view reading = strip_spaces_and_tabs_right(caret_before);
  if (reading.empty()) return;
  const char32_t mark = reading.back();
  if (!is_sentence_stop(mark) && mark != U':' && !is_line_break(mark)) return;
  const std::u32string_view stripped = strip_spaces_and_tabs_right(injected_tail_);
  // The reading without its mark must end with the tail; otherwise it lags behind or shows other
  // text, and its mark says nothing about the tail's end.
  if (!caret_has_caught_up(reading.substr(0, reading.size() - 1), stripped)) return;
  if (is_line_break(mark)) {
    // The catch-up test ignores whitespace and so cannot tell that the tail already ends with a
    // break; without this check the break would be added twice.
    if (!injected_tail_.empty() && is_line_break(injected_tail_.back())) return;
  } else if (!stripped.empty() && (stripped.back() == mark || is_sentence_stop(stripped.back()))) {
    return;
  }
  std::u32string joined(stripped);
  joined.push_back(mark);
  injected_tail_ = injected_tail_of(joined);
}

// Mirrors the app's delete on our copy of the text: "pain, " with count 2 gives "pain". A count of
// zero or less changes nothing, and one at or above the length gives an empty text, which also
// keeps the subtraction from wrapping.
std::u32string CommitPostProcessor::tail_after_delete(std::u32string_view prev_text, const InjectCommit& commit) {
  const std::int64_t count = commit.delete_preceding_count;
  if (count <= 0 || prev_text.empty()) return std::u32string(prev_text);
  if (count >= static_cast<std::int64_t>(prev_text.size())) return {};
  return std::u32string(prev_text.substr(0, prev_text.size() - static_cast<std::size_t>(count)));
}

FormattedText CommitPostProcessor::format_with_fallback(std::u32string_view text,
                                                        std::u32string_view preceding_text) const {
  try {
    return reformat_(text, preceding_text);
  } catch (...) {
    // Whatever the formatter throws ends here, so a formatter failure costs the formatting and not
    // the dictated words.
    logger().error("Formatter failed during commit; using unformatted text\n{}",
                   base::describe_failure(std::current_exception()));
    return FormattedText::from_plain(std::u32string(text));
  }
}

std::optional<PostProcessResult> CommitPostProcessor::process(InjectCommit& commit, std::int64_t buffer_age_ms) {
  require_loop("process");
  Work work = reformat_and_stitch(commit);
  // The order matters: join_seam sees only text that clean_up has kept. If either returns false,
  // close is skipped and the commit's final_text and counts are not written.
  if (!clean_up(commit, work) || !join_seam(commit, work)) return std::nullopt;
  return close(commit, work, buffer_age_ms);
}

std::u32string CommitPostProcessor::tail_after_commit(InjectCommit& commit, const Work& work) const {
  std::u32string tail = injected_tail_;
  if (commit.delete_preceding_count > 0) {
    // A delete and an overwrite are never both applied. With count 1, "pain," followed by "("
    // gives "pain("; with no delete, a lone spoken "." after "pain," replaces the comma and gives
    // "pain.".
    tail = tail_after_delete(tail, commit);
  } else if (postprocess::is_lone_spoken_mark(work.current_text, &work.curr_formatted) && !tail.empty() &&
             kOverwrittenTailMarks.find(tail.back()) != std::u32string_view::npos) {
    // The app writes a lone spoken mark over the mark before the caret.
    tail.pop_back();
  }
  tail += work.current_text;
  return injected_tail_of(tail);
}

PostProcessResult CommitPostProcessor::close(InjectCommit& commit, Work& work, std::int64_t buffer_age_ms) const {
  commit.final_text = work.current_text;
  // Counts UTF-32 code points, not bytes.
  commit.char_count = static_cast<std::int64_t>(work.current_text.size());
  commit.word_count = whitespace_word_count(work.current_text);

  PostProcessResult result;
  result.injected_tail = tail_after_commit(commit, work);

  if (!work.command_positions.empty()) remap_onto_current(work);
  // Asked again because the remap can leave no positions; commit.formatted is then left as it was.
  if (!work.command_positions.empty()) commit.formatted = work.curr_formatted;

  result.trailing_punct_is_command = work.curr_formatted.trailing_punct_is_command();
  result.is_command = commit.is_command_produced;
  logger().info("COMMIT {} [buffer_age={}ms, {} words, boundary={}, trailing_cmd={}, is_cmd={}, prefix={}]",
                commit.commit_id, buffer_age_ms, commit.word_count, wire_value(commit.boundary_kind),
                base::bool_text(result.trailing_punct_is_command), base::bool_text(result.is_command),
                wire_value(commit.prefix_action));
  // Points at the caller's commit, which must live as long as the result is used.
  result.commit = &commit;
  result.final_formatted = work.curr_formatted;
  result.literal_list_item_number = work.literal_list_item_number;
  return result;
}

// The positions index into curr_formatted.text, so callers set current_text first and leave
// curr_formatted alone. Equal texts return at once; a step that changed only the positions must
// therefore call rebuild_formatted itself.
void CommitPostProcessor::remap_onto_current(Work& work) {
  if (work.curr_formatted.text == work.current_text) return;
  work.command_positions =
      remap_command_positions(work.curr_formatted.text, work.command_positions, work.current_text);
  rebuild_formatted(work);
}

void CommitPostProcessor::rebuild_formatted(Work& work) {
  work.curr_formatted = FormattedText{.text = work.current_text, .command_positions = work.command_positions};
}

// Makes this commit the previous one for the next call to process. Until then the next commit
// would be compared with the older tail and flags.
void CommitPostProcessor::record_emitted(const PostProcessResult& result, std::u32string last_word_completion) {
  require_loop("record_emitted");
  injected_tail_ = injected_tail_of(result.injected_tail);
  last_commit_trailing_punct_is_command_ = result.trailing_punct_is_command;
  last_commit_is_command_ = result.is_command;
  has_processed_commit_ = true;
  last_word_completion_ = std::move(last_word_completion);
}

void CommitPostProcessor::count_boundary(std::string_view outcome) { ++boundary_decisions[std::string(outcome)]; }

}  // namespace corvane
