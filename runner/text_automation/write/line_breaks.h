#pragma once
// Line breaks of a text that is about to be written into another program's
// field: the forms a receiving program expects, the shape a log line may
// show instead of the text, and the runs of breaks a structured paste cuts
// the text at. Text is code points; CR LF counts as one break everywhere.
#include <string>
#include <string_view>
#include <vector>

namespace runner::text_automation {

// Every CR LF pair and every lone CR become one LF.
std::u32string ToLfOnly(std::u32string_view text);

bool HasLineBreak(std::u32string_view text);
// The text is not empty, holds only CR and LF, and at least one LF.
bool IsLineBreaksOnly(std::u32string_view text);
int CountLineFeeds(std::u32string_view text);

// "len=%d breaks=%d runs=..." with, for each distinct length of a run of
// consecutive breaks (ascending), "<length>x<count>", joined by ","; "none"
// without a break. Never holds the text itself.
std::string TextShapeSignature(std::u32string_view text);

struct LineBreakSegment {
  std::u32string text;  // no break characters; empty for a run at the start
  int breaks = 0;       // breaks of the run that follows the segment

  bool operator==(const LineBreakSegment&) const = default;
};

// The segments in order; text after the last run is a final segment with 0
// breaks, a text that ends in a run has none. An empty text has no segment.
std::vector<LineBreakSegment> SplitLineBreakRuns(std::u32string_view text);
// Some segment is followed by more than one break.
bool HasBlankLineRun(const std::vector<LineBreakSegment>& segments);

// 2 for CR LF at `offset`, 1 for a lone CR or an LF, 0 otherwise (also for
// an offset outside the text).
int AdjacentNewlineLength(std::u32string_view text, int offset);

}  // namespace runner::text_automation
