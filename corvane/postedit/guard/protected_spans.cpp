/*
 * Tests half-open [start, end) edit ranges against the request's spans, and widens or cuts
 * positions to lines. The span tests stop at the first record that fits, so the spans may come in
 * any order. The fence tolerance and the fence test do not call each other: a caller passes the
 * number on as `tolerance_chars`, or the default of 28 applies.
 */
#include "corvane/postedit/guard/protected_spans.h"

#include <algorithm>
#include <cstdlib>

#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/line_structure.h"
#include "corvane/postedit/guard/punctuation_churn.h"

namespace corvane::guard {
namespace {

constexpr std::size_t kPunctuationSlackMaxChars = 64;

constexpr bool is_cr_or_lf(char32_t c) { return c == U'\n' || c == U'\r'; }

}  // namespace

bool intersects_protected(std::int64_t start, std::int64_t end,
                          const std::vector<schemas::ProtectedSpan>& protected_spans) {
  return std::any_of(protected_spans.begin(), protected_spans.end(), [&](const schemas::ProtectedSpan& span) {
    // Both comparisons are strict, so touching is not overlapping: against a span 8..12, an edit
    // 5..8 misses it, an insertion at 10 hits, and one at 8 does not.
    return start < span.end && end > span.start;
  });
}

bool span_intersects_editable_fence(std::int64_t start, std::int64_t end,
                                    const std::vector<schemas::SpanMetadata>& span_metadata,
                                    std::int64_t tolerance_chars) {
  if (end <= start) return false;
  return std::any_of(span_metadata.begin(), span_metadata.end(), [&](const schemas::SpanMetadata& record) {
    if (record.length <= 0) return false;
    const std::int64_t span_end = record.offset + record.length;
    if (start < span_end && end > record.offset) return true;
    // The gap is measured edge to edge and the limit is included: for a stretch 100..150 with
    // tolerance 28, an edit starting at 178 passes and one starting at 179 does not.
    return std::llabs(start - span_end) <= tolerance_chars || std::llabs(end - record.offset) <= tolerance_chars;
  });
}

std::int64_t editable_fence_tolerance_for_edit(std::u32string_view old_text, std::u32string_view new_text,
                                               std::u32string_view target_text, std::int64_t start,
                                               std::int64_t end) {
  std::int64_t base = kBaseFenceTolerance;
  // An insertion has end == start and skips this step, so it keeps the base of 28 even on a
  // numbered line.
  if (!target_text.empty() && start >= 0 && end > start) {
    const LineBounds line = line_bounds(target_text, start, end);
    const std::u32string_view text =
        target_text.substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.end - line.start));
    if (numbered_list_marker_pattern().match_at(text)) base = kListLineFenceTolerance;
  }
  // Tested by itself because is_punctuation_only_edit answers false for this repair. The slack
  // gives 28 + 16 = 44, or 80 on a numbered line.
  if (is_section_label_colon_spacing_repair(old_text, new_text)) return base + kPunctuationFenceSlack;
  if (old_text.size() <= kPunctuationSlackMaxChars && new_text.size() <= kPunctuationSlackMaxChars &&
      is_punctuation_only_edit(old_text, new_text)) {
    return base + kPunctuationFenceSlack;
  }
  return base;
}

bool span_intersects_fresh_unedited_span(std::int64_t start, std::int64_t end,
                                         const std::vector<schemas::SpanMetadata>& span_metadata,
                                         std::int64_t fresh_age_ms) {
  return std::any_of(span_metadata.begin(), span_metadata.end(), [&](const schemas::SpanMetadata& record) {
    // The age limit is included: at 2200 ms a stretch is still fresh, at 2201 it is not.
    if (record.length <= 0 || record.age_ms > fresh_age_ms || record.already_post_edited) return false;
    return start < record.offset + record.length && end > record.offset;
  });
}

LineBounds line_bounds(std::u32string_view text, std::int64_t start, std::int64_t end) {
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t line_start = std::clamp<std::int64_t>(start, 0, length);
  // The lower bound is line_start, so an end before the start becomes an empty range there. In
  // "ab\ncd", 4..4 widens to 3..5.
  std::int64_t line_end = std::clamp<std::int64_t>(end, line_start, length);
  while (line_start > 0 && !is_cr_or_lf(text[static_cast<std::size_t>(line_start - 1)])) --line_start;
  while (line_end < length && !is_cr_or_lf(text[static_cast<std::size_t>(line_end)])) ++line_end;
  return {line_start, line_end};
}

std::u32string_view same_line_prefix(std::u32string_view text) {
  const std::size_t cut = text.find_last_of(U"\r\n");
  return cut == std::u32string_view::npos ? text : text.substr(cut + 1);
}

std::u32string_view same_line_suffix(std::u32string_view text) {
  return text.substr(0, std::min(text.find_first_of(U"\r\n"), text.size()));
}

}  // namespace corvane::guard
