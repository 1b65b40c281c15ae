#pragma once
// Repairing a search hit until its own text is the wanted text: hosts widen
// a hit to a list item with its marker, to a word or block, or place it a
// few characters off. Each operation either gives a range whose text is the
// wanted text or says it cannot, so that the caller falls back to offsets.
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/selection/selection_surface.h"

namespace runner::text_automation {

// The n-th (0-based) non-overlapping hit of `text` inside `within`.
std::optional<TextRange> FindTextOccurrence(SelectionSurface& field, TextRange within, std::u32string_view text,
                                            int n);

// The hit without its leading list marker, when the found text is the
// expected text behind one.
std::optional<TextRange> TrimListMarkerRange(const SelectionCall& call, TextRange range, std::u32string_view found,
                                             std::u32string_view expected, const char* label);

// A range of the expected text's length (give or take 6) collapsed from one
// end of the hit, else the hit trimmed one character at a time.
std::optional<TextRange> BoundaryCollapse(const SelectionCall& call, TextRange range, std::u32string_view expected,
                                          bool from_end, const char* label);

// True when `range` (possibly replaced) now holds exactly `expected`.
// `found_out`, when given, receives the hit's text (the expected text once
// the range was replaced).
bool NarrowFoundRange(const SelectionCall& call, TextRange& range, std::u32string_view expected, bool allow_marker,
                      const char* label, std::u32string* found_out = nullptr);

// A range moved left by 1-8 characters whose text equals `expected` once
// line breaks and invisible characters are normalised.
struct ShiftedRange {
  TextRange range;
  int shift = 0;
};
std::optional<ShiftedRange> FindLeftShiftedRange(SelectionSurface& field, TextRange range,
                                                 std::u32string_view expected);

}  // namespace runner::text_automation
