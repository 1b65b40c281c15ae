#pragma once
// The request's protected spans and span metadata as the safety gates test
// them, the fence tolerance of an edit, and the line helpers that show an
// edit within its line. Pure: offsets are code points of the target.
#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/postedit/document_post_edit.h"

namespace corvane::guard {

inline constexpr std::int64_t kBaseFenceTolerance = 28;
inline constexpr std::int64_t kListLineFenceTolerance = 64;
inline constexpr std::int64_t kPunctuationFenceSlack = 16;
inline constexpr std::int64_t kFreshAgeMs = 2200;

// True at the first protected span that shares a character with [start,
// end), or that holds an empty edit strictly inside it.
bool intersects_protected(std::int64_t start, std::int64_t end,
                          const std::vector<schemas::ProtectedSpan>& protected_spans);

// A non-empty edit overlapping a stretch of the metadata, or no more than
// `tolerance_chars` away from one; false for an empty edit or no metadata.
bool span_intersects_editable_fence(std::int64_t start, std::int64_t end,
                                    const std::vector<schemas::SpanMetadata>& span_metadata,
                                    std::int64_t tolerance_chars = kBaseFenceTolerance);

// How far outside the fence the edit may lie: 28, or 64 on a line that
// begins with a number and white space; 16 more for a section-label colon
// repair or a punctuation-only edit of at most 64 characters a side.
std::int64_t editable_fence_tolerance_for_edit(std::u32string_view old_text, std::u32string_view new_text,
                                               std::u32string_view target_text = {}, std::int64_t start = 0,
                                               std::int64_t end = 0);

// The edit touches a stretch at most `fresh_age_ms` old that no post-edit
// has changed yet.
bool span_intersects_fresh_unedited_span(std::int64_t start, std::int64_t end,
                                         const std::vector<schemas::SpanMetadata>& span_metadata,
                                         std::int64_t fresh_age_ms = kFreshAgeMs);

// The lines [start, end) touches, without the line feeds or carriage
// returns at their two ends. The offsets are clamped into the text.
struct LineBounds {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const LineBounds&) const = default;
};
LineBounds line_bounds(std::u32string_view text, std::int64_t start, std::int64_t end);

// The text after its last line feed or carriage return (all of it when it
// has none), and the text before its first one.
std::u32string_view same_line_prefix(std::u32string_view text);
std::u32string_view same_line_suffix(std::u32string_view text);

}  // namespace corvane::guard
