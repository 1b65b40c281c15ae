#pragma once
// Where a model's quoted find text stands in the target, and whether an
// offset sits on a word boundary. Pure: no state, no log lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::guard {

// A half-open range [start, end) of the target in code points, with the
// target's own text there (which may differ from the quote in white space).
struct LocatedSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string text;

  bool operator==(const LocatedSpan&) const = default;
};

// Every occurrence of `needle` in `haystack`, overlapping ones included,
// left to right.
std::vector<LocatedSpan> collect_occurrences(std::u32string_view haystack, std::u32string_view needle);

// The quote located in three stages, each only when the one before found
// nothing: as given, trimmed of white space, and with every white-space
// run of both texts collapsed to one space (only when that changes the
// quote). One candidate wins outright; of several, the one whose midpoint
// (rounded down) lies nearest `anchor_offset`, unless the two nearest are
// equally near. Nothing for an empty quote, no occurrence or such a tie.
std::optional<LocatedSpan> resolve_find_text_span(std::u32string_view target_text, std::u32string_view find_text,
                                                  std::int64_t anchor_offset);

// Which end of a located match a collapsed offset stands for.
enum class MappedEdge { start, end };

// Maps an offset in the collapsed form of `original` back to `original`.
// White space is the engine's whole set, as in the collapse. An end maps to
// the smallest index whose prefix collapses to `norm_offset` characters (so
// it leaves out the white space after a match); a start maps past the whole
// white-space run before it, so that the range begins on the match.
std::int64_t map_normalized_offset_to_original(std::u32string_view original, std::int64_t norm_offset,
                                               MappedEdge edge = MappedEdge::end);

// Whether an edit may start (side start: the character before `idx` is no
// letter or number) or end (side end: the character at `idx` is none) at
// `idx`. The text's edges are boundaries; `idx` is clamped into the text.
enum class BoundarySide { start, end };
bool is_word_boundary(std::u32string_view text, std::int64_t idx, BoundarySide side = BoundarySide::start);

}  // namespace corvane::guard
