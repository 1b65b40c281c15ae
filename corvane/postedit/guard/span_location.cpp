/*
 * Turns a quoted text into a range of the target. The search stages share one occurrence finder,
 * and hits in the collapsed copy are mapped back, so the range handed out indexes the target
 * itself and carries the target's own characters. When several places match, the anchor decides,
 * and an undecided case yields nothing instead of a guess. The word-boundary test stands apart
 * from the search.
 */
#include "corvane/postedit/guard/span_location.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_text.h"

namespace corvane::guard {
namespace {

namespace uc = base::unicode;

// The span [4,9) has midpoint 6, so an anchor of 10 is 4 away. For an anchor of -2 the unsigned
// subtraction wraps round to 8, the true distance.
std::uint64_t distance_to_anchor(const LocatedSpan& span, std::int64_t anchor) {
  // Offsets lie inside a text, so their sum cannot overflow; the anchor is
  // outside input and may be anything, so the distance is taken unsigned,
  // where it always fits.
  const std::int64_t mid = (span.start + span.end) / 2;
  const auto a = static_cast<std::uint64_t>(anchor);
  const auto m = static_cast<std::uint64_t>(mid);
  return anchor >= mid ? a - m : m - a;
}

}  // namespace

std::vector<LocatedSpan> collect_occurrences(std::u32string_view haystack, std::u32string_view needle) {
  std::vector<LocatedSpan> found;
  if (needle.empty()) return found;
  const auto length = static_cast<std::int64_t>(needle.size());
  // Must come before the subtraction below, which is unsigned and would wrap for a needle longer
  // than the text.
  if (needle.size() > haystack.size()) return found;
  // Candidates by their first character, then the rest compared: the
  // string's own search is several times slower on a whole note.
  const std::u32string_view rest = needle.substr(1);
  const auto last_start = haystack.begin() + static_cast<std::ptrdiff_t>(haystack.size() - needle.size());
  // The range ends one past the last possible start, so a search without a hit ends the loop.
  // Moving on by one character, not by the needle's length, finds overlaps: "aa" in "aaa" gives
  // [0,2) and [1,3).
  for (auto at = std::find(haystack.begin(), last_start + 1, needle.front()); at <= last_start;
       at = std::find(at + 1, last_start + 1, needle.front())) {
    const auto start = static_cast<std::int64_t>(at - haystack.begin());
    if (haystack.substr(static_cast<std::size_t>(start) + 1, rest.size()) != rest) continue;
    found.push_back({start, start + length, std::u32string(needle)});
  }
  return found;
}

// In "a  b", with two spaces, the collapsed offset 2 gives index 3 as a start, on the b, and index
// 2 as an end. The collapsed offset 3 gives index 4 as an end.
std::int64_t map_normalized_offset_to_original(std::u32string_view original, std::int64_t norm_offset,
                                               MappedEdge edge) {
  std::size_t index = 0;
  std::int64_t count = 0;
  bool in_space = false;
  while (index < original.size() && count < norm_offset) {
    if (uc::is_whitespace(original[index])) {
      // A run of white space counts once, at its first character, just as it becomes one space in
      // the collapse.
      if (!in_space) ++count;
      in_space = true;
    } else {
      ++count;
      in_space = false;
    }
    ++index;
  }
  if (edge == MappedEdge::start && in_space) {
    while (index < original.size() && uc::is_whitespace(original[index])) ++index;
  }
  return static_cast<std::int64_t>(index);
}

std::optional<LocatedSpan> resolve_find_text_span(std::u32string_view target_text, std::u32string_view find_text,
                                                  std::int64_t anchor_offset) {
  if (find_text.empty()) return std::nullopt;
  std::vector<LocatedSpan> candidates = collect_occurrences(target_text, find_text);
  const std::u32string_view trimmed = uc::strip(find_text);
  if (candidates.empty() && !trimmed.empty() && trimmed != find_text) {
    candidates = collect_occurrences(target_text, trimmed);
  }
  if (candidates.empty()) {
    const std::u32string needle = collapse_whitespace(trimmed);
    if (!needle.empty() && needle != find_text) {
      const std::u32string collapsed_target = collapse_whitespace(target_text);
      const auto length = static_cast<std::int64_t>(needle.size());
      for (const LocatedSpan& hit : collect_occurrences(collapsed_target, needle)) {
        const std::int64_t start = map_normalized_offset_to_original(target_text, hit.start, MappedEdge::start);
        const std::int64_t end = map_normalized_offset_to_original(target_text, hit.start + length, MappedEdge::end);
        // The text is cut from the target again because the hit holds collapsed text. The quote
        // "chest pain" found in a target with two spaces between the words maps from [0,10) to
        // [0,11).
        candidates.push_back({start, end,
                              std::u32string(target_text.substr(static_cast<std::size_t>(start),
                                                                static_cast<std::size_t>(end - start)))});
      }
    }
  }
  if (candidates.empty()) return std::nullopt;
  if (candidates.size() == 1) return std::move(candidates.front());
  std::stable_sort(candidates.begin(), candidates.end(), [&](const LocatedSpan& l, const LocatedSpan& r) {
    const std::uint64_t dl = distance_to_anchor(l, anchor_offset);
    const std::uint64_t dr = distance_to_anchor(r, anchor_offset);
    return dl != dr ? dl < dr : l.start < r.start;
  });
  // After the sort the two nearest stand in front. With [0,4) and [10,14) and an anchor of 7 both
  // midpoints are 5 away, so neither is chosen.
  if (distance_to_anchor(candidates[0], anchor_offset) == distance_to_anchor(candidates[1], anchor_offset)) {
    return std::nullopt;
  }
  return std::move(candidates.front());
}

// The side decides which neighbour is read. In "ab cd" offset 3 is a boundary for a start, as a
// space stands before it, but not for an end, as the c stands at it.
bool is_word_boundary(std::u32string_view text, std::int64_t idx, BoundarySide side) {
  const auto length = static_cast<std::int64_t>(text.size());
  if (side == BoundarySide::start) {
    if (idx <= 0) return true;
    return !uc::is_alnum(text[static_cast<std::size_t>(std::min(idx, length) - 1)]);
  }
  if (idx >= length) return true;
  return !uc::is_alnum(text[static_cast<std::size_t>(std::max<std::int64_t>(idx, 0))]);
}

}  // namespace corvane::guard
