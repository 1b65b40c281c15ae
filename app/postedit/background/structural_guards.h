#pragma once
// The first four guards over a model edit, judged by the structure around
// it: collapsed line breaks or the blank line before a section header, a
// space put into or a colon taken from a heading, invented numbered list
// markers or headings, a space added before punctuation or a double space.
#include <cstdint>
#include <optional>
#include <string>

#include "app/dictation/range_edit.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class PostEditCounters;

// A slice of the live text around one edit, as it is and with the edit
// applied; the edit's range inside it.
struct EditWindow {
  Text before;
  Text after;
  std::int64_t editStart = 0;
  std::int64_t editEnd = 0;
};

std::optional<EditWindow> editWindow(const RangeEdit& edit, const FocusedTextInfo& live, std::int64_t margin = 120);
bool isHeadingLabel(TextView text);
// A CR LF pair is one line break.
std::int64_t countLineBreaks(TextView text);
// `a` holds a line break and `b` holds fewer.
bool hasFewerLineBreaks(TextView a, TextView b);
bool isSectionHeaderCollapse(const RangeEdit& edit, const FocusedTextInfo& live);
bool isWindowBreakCollapse(const RangeEdit& edit, const FocusedTextInfo& live);

// "structural_expected", "section_header", "window_break" or none; counts
// "structural_guard_partial_window_overlap" for an edit reaching past a
// windowed read.
std::optional<std::string> isStructuralNewlineCollapse(const RangeEdit& edit, const FocusedTextInfo& live,
                                                       PostEditCounters& counters);
bool isStructuralHeadingEdit(const RangeEdit& edit, const FocusedTextInfo& live);
bool isInventedListMarker(const RangeEdit& edit);
bool isWhitespacePunctuationArtifact(const RangeEdit& edit, const FocusedTextInfo& live);
Text expectedTextForLog(const RangeEdit& edit, const FocusedTextInfo& live);

}  // namespace app
