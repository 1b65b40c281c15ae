#include "corvane/postedit/guard/acceptance.h"

#include <algorithm>

namespace corvane::guard {

std::vector<NumberedSpan> order_without_overlaps(std::vector<NumberedSpan> spans, const DropReport& drop) {
  std::stable_sort(spans.begin(), spans.end(), [](const NumberedSpan& l, const NumberedSpan& r) {
    return l.span.start != r.span.start ? l.span.start < r.span.start : l.span.end < r.span.end;
  });
  std::vector<NumberedSpan> kept;
  for (NumberedSpan& candidate : spans) {
    if (!kept.empty()) {
      const PostEditResultSpan& last = kept.back().span;
      // Two insertions at one point, or a range starting inside the last
      // one, would rewrite the same text twice.
      const bool overlaps = candidate.span.start < last.end ||
                            (candidate.span.start == last.start && candidate.span.start == last.end);
      if (overlaps) {
        drop(candidate.number, "overlaps edit #" + std::to_string(kept.back().number));
        continue;
      }
    }
    kept.push_back(std::move(candidate));
  }
  return kept;
}

std::vector<PostEditResultSpan> simulate_and_filter_edits(std::u32string_view target_text,
                                                          const std::vector<NumberedSpan>& spans,
                                                          const DropReport& drop) {
  // The spans are ordered and disjoint, so each one's old text is the
  // target's text at its range, whatever the others replace.
  std::vector<PostEditResultSpan> accepted;
  for (const NumberedSpan& candidate : spans) {
    const PostEditResultSpan& span = candidate.span;
    const std::u32string_view old_text =
        target_text.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start));
    if (old_text == span.replacement_text) {
      drop(candidate.number, "replacement equals the original text");
      continue;
    }
    accepted.push_back(span);
  }
  return accepted;
}

}  // namespace corvane::guard
