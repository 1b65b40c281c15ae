/*
 * Converts between document offsets and offsets in the text that was read, which may be a window
 * of the document. Results are clamped, so offsets outside the window land on its nearest edge.
 */
#include "app/dictation/focused_text_offsets.h"

#include <algorithm>
#include <limits>

namespace app {
namespace {

// The text's size is itself allowed, as the end of a range.
std::int64_t clampToText(const FocusedTextInfo& info, std::int64_t offset) {
  return std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(info->text.size()));
}

}  // namespace

std::int64_t sliceBase(const FocusedTextInfo& info) {
  return info->windowed ? std::max<std::int64_t>(info->textSliceStartOffset, 0) : 0;
}

// With a window of 200 characters from 1000, 1050 becomes 50, 900 becomes 0 and 1500 becomes 200.
std::int64_t toLocalOffset(const FocusedTextInfo& info, std::int64_t documentOffset) {
  const std::int64_t base = sliceBase(info);
  // Compared before subtracting: a channel value far below the base must
  // not wrap round.
  if (documentOffset <= base) return 0;
  return clampToText(info, documentOffset - base);
}

std::int64_t toDocumentOffset(const FocusedTextInfo& info, std::int64_t localOffset) {
  const std::int64_t local = clampToText(info, localOffset);
  const std::int64_t base = sliceBase(info);
  // Tested by subtraction, since base + local could overflow; local is never negative here.
  return base > std::numeric_limits<std::int64_t>::max() - local ? std::numeric_limits<std::int64_t>::max()
                                                                 : base + local;
}

Text textBetween(const FocusedTextInfo& info, std::int64_t start, std::int64_t end) {
  const std::int64_t from = toLocalOffset(info, start);
  const std::int64_t to = toLocalOffset(info, end);
  // Covers reversed ranges and those wholly outside the window.
  if (from >= to) return {};
  return info->text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

Text selectedText(const FocusedTextInfo& info) {
  return textBetween(info, info->selectionStart, info->selectionEnd);
}

}  // namespace app
