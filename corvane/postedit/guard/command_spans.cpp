/*
 * Checks an edit's range against the recorded command spans. One test looks for a span's whole
 * output in the replacement; the other two share a scan for a single character that lies both in
 * the edited range and in a span. Ranges are half-open throughout.
 */
#include "corvane/postedit/guard/command_spans.h"

#include <algorithm>

namespace corvane::guard {
namespace {

std::u32string_view surface_of(std::u32string_view target, const schemas::CommandSpan& span) {
  const auto length = static_cast<std::int64_t>(target.size());
  // `from` is clamped first and then serves as the lower bound of `to`, so a record outside the
  // target yields an empty surface instead of a bad substr.
  const std::int64_t from = std::clamp<std::int64_t>(span.offset, 0, length);
  const std::int64_t to = std::clamp<std::int64_t>(span.offset + span.length, from, length);
  return target.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// A character `wanted` of [start, end) inside a command span.
bool command_char_in_range(std::u32string_view target, std::int64_t start, std::int64_t end, char32_t wanted,
                           const std::vector<schemas::CommandSpan>& command_spans) {
  const auto length = static_cast<std::int64_t>(target.size());
  const std::int64_t to = std::min(end, length);
  // The range is cut to the target before any character is read; the spans need no clamping here
  // because they are only compared with `i`.
  for (std::int64_t i = std::max<std::int64_t>(start, 0); i < to; ++i) {
    if (target[static_cast<std::size_t>(i)] != wanted) continue;
    const bool inside = std::any_of(command_spans.begin(), command_spans.end(), [&](const schemas::CommandSpan& s) {
      return s.offset <= i && i < s.offset + s.length;
    });
    if (inside) return true;
  }
  return false;
}

}  // namespace

bool removes_command_surface(std::int64_t start, std::int64_t end, std::u32string_view replacement_text,
                             std::u32string_view target_text, const std::vector<schemas::CommandSpan>& command_spans) {
  return std::any_of(command_spans.begin(), command_spans.end(), [&](const schemas::CommandSpan& span) {
    // With a span of 3 to 8, an empty edit at 5 passes on to the surface test, while one at 3 or
    // at 8 does not touch it.
    if (start >= span.offset + span.length || end <= span.offset) return false;
    const std::u32string_view surface = surface_of(target_text, span);
    return !surface.empty() && replacement_text.find(surface) == std::u32string_view::npos;
  });
}

bool newline_intersects_command_span(std::u32string_view target_text, std::int64_t start, std::int64_t end,
                                     const std::vector<schemas::CommandSpan>& command_spans) {
  return command_char_in_range(target_text, start, end, U'\n', command_spans);
}

bool removes_command_produced_colon(std::u32string_view target_text, std::int64_t start, std::int64_t end,
                                    std::u32string_view old_segment, std::u32string_view new_segment,
                                    const std::vector<schemas::CommandSpan>& command_spans) {
  // A colon anywhere in the new segment settles the matter, even if it stands in another place
  // than the old one.
  if (old_segment.find(U':') == std::u32string_view::npos || new_segment.find(U':') != std::u32string_view::npos) {
    return false;
  }
  return command_char_in_range(target_text, start, end, U':', command_spans);
}

}  // namespace corvane::guard
