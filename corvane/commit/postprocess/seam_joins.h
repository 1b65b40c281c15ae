#pragma once
// How a commit meets the text already typed: the sentence period a break
// asks for, a mark carried over a forced cut, a word the pre-inject hop
// completed twice, whether a requested join holds, conflicting marks on
// both sides of the seam, and the spacing at its start.
//
// `previous` / `prev_tail` is the typed text (the injected tail), `current`
// the commit's text as the step before left it. Pure unless a step says it
// writes the commit; any thread.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/records/models.h"

namespace corvane::postprocess {

// Whether a break after `text` needs a sentence period, and the one
// character ("," or ";") to back-delete first.
struct BreakDecision {
  bool needs_period = false;
  int delete_count = 0;
  std::u32string delete_char = {};
  bool operator==(const BreakDecision&) const = default;
};
BreakDecision clause_end_needs_period(std::u32string_view text);
// `text` ended with the period a break needs, a trailing pause mark
// replaced by it.
std::u32string terminate_clause_for_break(std::u32string_view text);
// Every segment before a paragraph break inside the commit ends with a
// period; every segment after one starts with a capital.
std::u32string punctuate_in_commit_paragraph_breaks(std::u32string_view text);

struct BreakPeriod {
  std::u32string text;
  int delete_count = 0;
  std::u32string delete_char = {};
  bool operator==(const BreakPeriod&) const = default;
};
// A clause that a line or paragraph break ends gets its period: in front of
// the commit's leading break (so it lands after the typed text, replacing a
// typed "," or ";" by the back-delete returned), or inside the commit.
BreakPeriod ensure_period_before_structural_break(std::u32string_view previous, std::u32string_view current);

// Line breaks fold across the seam as the formatter folds them inside one
// chunk, to two at most: where the typed text ends in line feeds (blanks
// aside) and the commit opens with more, the commit's leading ones go
// down to what the two still allow, with the blanks beside them.
std::u32string fold_line_breaks_at_seam(std::u32string_view prev_tail, std::u32string_view current);

// `mark`, one space and the commit, when the cut's mark belongs after the
// typed text and neither side already has one there.
std::u32string prepend_seam_mark(std::u32string_view previous, std::u32string_view current, std::u32string_view mark);

// The commit's leading letters go when they repeat exactly what the
// pre-inject hop appended to the typed text's last word (`hop_completion`,
// empty when it appended nothing): "hypertension" + "sion and" -> " and".
// A stripped commit is typed with its space kept. Writes the commit.
std::u32string strip_double_completion(std::u32string_view prev_tail, std::u32string_view current_text,
                                       InjectCommit& commit, std::u32string_view hop_completion);
// The ASCII letters `after` adds to the last word of `before` ("sion" for
// "history of hyperten" -> "history of hypertension"); empty when the last
// word of `after` does not begin with that of `before`.
std::u32string last_word_completion(std::u32string_view before, std::u32string_view after);
// A requested join holds only where the typed text really ends mid-word.
bool should_honor_join_previous(std::u32string_view prev_tail, std::u32string_view current_text);

// One stray leading period after a finished sentence goes; an ellipsis
// stays.
std::u32string collapse_boundary_periods(std::u32string_view prev_tail, std::u32string_view current_text);

struct PunctConflictContext {
  const FormattedText* curr_formatted = nullptr;
  bool prev_trailing_is_command = false;
  bool prev_is_command = false;
  std::u32string_view injected_tail = {};
};
// A mark ending the typed text against one opening the commit: a voiced
// mark beats a recogniser's, the newer of two voiced ones wins, and two
// recogniser marks go by priority (":" over ".!?" over ";" over ","). The
// losing typed mark is overwritten at a flush seam (the commit's prefix
// action becomes delete_space, with a targeted comma delete after ")");
// a losing leading mark is removed from the returned text.
std::u32string resolve_punctuation_conflict(std::u32string_view prev_tail, std::u32string_view current_text,
                                            InjectCommit& commit, const PunctConflictContext& context = {});

// A "," or ";" glued to a following stop or colon goes (",." -> ".").
std::u32string collapse_clause_mark_before_stop(std::u32string_view text);
// The same with `positions` following their characters: a position on a
// dropped mark lands on the stop that moves into its place.
std::pair<std::u32string, std::set<std::int64_t>> collapse_clause_mark_before_stop_tracked(
    std::u32string_view text, const std::set<std::int64_t>& positions);

// Blanks at the commit's start: none before a leading mark, one after it,
// none around a leading "/" before a word.
std::u32string normalize_leading_punctuation_spacing(std::u32string_view text);
// The commit must open with one space after `prev`.
bool needs_leading_space(std::u32string_view prev, std::u32string_view curr);

}  // namespace corvane::postprocess
