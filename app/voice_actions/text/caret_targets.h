#pragma once
// Where the caret actions put the caret, worked out on a read: the start
// and end of the caret's line, and the start of the next line. In a
// ProseMirror editor a paragraph does not always show as a line break in
// the read, so there a finished sentence also ends a line. Local offsets of
// the read text; pure.
#include <cstdint>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"

namespace app::caret_targets {

// The focus key names an element whose class holds "prosemirror".
bool isProseMirrorField(const FocusedTextInfo& read);

// A line break, or a sentence end that closes the text or is followed by a
// line break or an inline gap.
bool isBlockBoundaryAt(TextView text, std::int64_t index);

// Just after the finished sentence the caret follows (across the spaces
// after it, when only spaces follow up to the line's end); none otherwise.
std::optional<std::int64_t> trailingGapStart(TextView text, std::int64_t caret);

std::int64_t lineStartIndex(const FocusedTextInfo& read, std::int64_t caret);
std::int64_t lineEndIndex(const FocusedTextInfo& read, std::int64_t caret);

// A windowed read whose slice may have cut the line off before its start
// (or its end): a wider read is needed to find it.
bool needsWiderRead(const FocusedTextInfo& read, std::int64_t target, bool isStart);

// The next line's start from `searchFrom`: past the first ". ; : \n" and
// the blanks after it. None when there is no such mark or only blanks
// follow it.
struct NextLineTarget {
  std::int64_t delimiter = 0;
  std::int64_t start = 0;
};
std::optional<NextLineTarget> nextLineStart(TextView text, std::int64_t searchFrom);

}  // namespace app::caret_targets
