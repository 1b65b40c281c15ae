#pragma once
// Where the tracked macro lies in a field whose text keeps changing round
// it: its nominal range from the insertion offset and the fills, and the
// search that finds it again in a later read. The search forgives CR LF for
// LF, zero-width characters, another letter case, and fewer spaces or tabs
// than were typed (down to none at the macro's outer edges and next to line
// breaks), never more.
#include <cstdint>
#include <optional>

#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

// [start, end), document offsets unless said otherwise.
struct MacroRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const MacroRange&) const = default;
};

// The inserted text's length with each filled placeholder's text in place
// of its marker.
std::int64_t trackedLength(const PlaceholderSession& macro);

// [anchorOffset, anchorOffset + tracked length); none before the macro's
// offset is known.
std::optional<MacroRange> nominalMacroRange(const PlaceholderSession& macro);

// The macro found in `text`, whose first character is at document offset
// `base`; the result is in document offsets. Never fails: where nothing of
// the macro's own text is found, the nominal range clamped to the text.
MacroRange locateMacroRange(const PlaceholderSession& macro, TextView text, std::int64_t base);

// nominalMacroRange without a text, else the range located in the text's
// own indices; none before the macro's offset is known.
std::optional<MacroRange> trackedMacroRange(const std::optional<PlaceholderSession>& macro,
                                            std::optional<TextView> currentText = std::nullopt);

// The line-break shape a macro insertion is checked against (the Flow fill
// has a shorter one of its own): "len=<n> breaks=<b> runs=<summary>", the
// text's length as given, the line breaks once CR LF and CR are read as LF,
// and per run length of consecutive breaks "<length>x<count>" in ascending
// order ("none").
std::string macroLineBreakSignature(TextView text);

// The text without zero-width characters (U+200B, U+200C, U+200D, U+2060,
// U+FEFF) and the CR of each CR LF, other CRs as LF.
Text normaliseForMacroSearch(TextView text);

}  // namespace app
