#pragma once
// How a fill's field edits are written and recorded for undo. Most surfaces
// take the edits as they are; a browser text-pattern surface rewrites whole
// line runs, so neighbouring placeholder edits are merged into one write per
// run of lines. The undo record is one region write, or on such a surface
// one piece per write with its start moved by the writes before it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/flow/flow_field_mapping.h"
#include "app/dictation/range_edit.h"
#include "app/store/records/flow_records.h"
#include "app/store/records/focused_text_records.h"

namespace app {

// A line for the "Flow" log, with its level.
struct FlowLogLine {
  bool debug = false;
  std::string text;
  bool operator==(const FlowLogLine&) const = default;
};

struct FlowFieldEdits {
  // The region the fill covers, in document offsets, and its current text.
  std::int64_t regionStart = 0;
  std::int64_t regionEnd = 0;
  Text regionText{};
  std::vector<RangeEdit> writes;
  // Set on a browser text-pattern surface.
  std::optional<FlowLogLine> log;
};

// "len=<N> breaks=<B> runs=<R>" of the text with CR LF and CR made LF.
std::string lineBreakSignature(TextView text);

FlowFieldEdits planFieldEdits(const FocusedTextInfo& info, std::vector<FlowFieldEdit> edits);

FlowUndoInfo buildFillPlan(TextView filledText, const FocusedTextInfo& info, const FlowFieldEdits& plan);

// Whether the field, read again after the fill, shows the filled region
// [start, end) with the line breaks expected; only ever logged.
FlowLogLine verifyLineStructure(TextView expected, const std::optional<FocusedTextInfo>& refreshed, std::int64_t start,
                                std::int64_t end);

}  // namespace app
