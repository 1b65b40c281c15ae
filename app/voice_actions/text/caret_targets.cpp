/*
 * Finds line starts, line ends and next-line starts by scanning a read's text from the caret.
 * Plain fields go by line breaks alone; for ProseMirror fields isBlockBoundaryAt also lets a
 * finished sentence end a line, and trailingGapStart settles whether a caret just past a sentence
 * still belongs to it. needsWiderRead takes a line start or end found this way and tells whether
 * the slice may hide the real edge.
 */
#include "app/voice_actions/text/caret_targets.h"

#include <algorithm>

#include "app/voice_actions/text/text_units.h"
#include "base/unicode.h"

namespace app::caret_targets {
namespace {

using text_units::isLineBreak;

std::int64_t len(TextView text) { return static_cast<std::int64_t>(text.size()); }
char32_t at(TextView text, std::int64_t i) { return text[static_cast<std::size_t>(i)]; }
bool isSentenceEnd(char32_t c) { return c == U'.' || c == U'?' || c == U'!'; }

bool isInlineGap(char32_t c) {
  return (text_units::isWhiteSpace(c) && !isLineBreak(c)) || c == U'\uFEFF' || c == U'\u200B';
}

// Whether position i ends a line of this field.
bool endsLineAt(bool proseMirror, TextView text, std::int64_t i) {
  if (proseMirror) return isBlockBoundaryAt(text, i);
  return i >= 0 && i < len(text) && isLineBreak(at(text, i));
}

}  // namespace

bool isProseMirrorField(const FocusedTextInfo& read) {
  const TextView key = read->focusKey;
  std::size_t from = 0;
  while (from <= key.size()) {
    const std::size_t bar = key.find(U'|', from);
    const TextView part = key.substr(from, bar == TextView::npos ? TextView::npos : bar - from);
    // The "class:" prefix must match in case; the class names after it need not.
    if (part.substr(0, 6) == U"class:" && base::unicode::to_lower(part).find(U"prosemirror") != Text::npos) return true;
    if (bar == TextView::npos) break;
    from = bar + 1;
  }
  return false;
}

bool isBlockBoundaryAt(TextView text, std::int64_t i) {
  if (i < 0 || i >= len(text)) return false;
  const char32_t c = at(text, i);
  if (isLineBreak(c)) return true;
  if (!isSentenceEnd(c)) return false;
  if (i == len(text) - 1) return true;
  // A mark followed by a letter or digit ends nothing: the dot in "3.5" fails, the one in "Done.
  // Next" passes.
  const char32_t next = at(text, i + 1);
  return isLineBreak(next) || isInlineGap(next);
}

std::optional<std::int64_t> trailingGapStart(TextView text, std::int64_t caret) {
  caret = std::clamp<std::int64_t>(caret, 0, len(text));
  std::int64_t d = caret;
  while (d > 0 && isInlineGap(at(text, d - 1))) --d;
  if (d == 0 || isLineBreak(at(text, d - 1)) || !isBlockBoundaryAt(text, d - 1)) return std::nullopt;
  // Directly after the mark, the caret belongs to that sentence whatever follows. Past some
  // spaces, text later on the line means it has moved on: in "One. Two." caret 4 gives 4, caret 5
  // gives none.
  if (d != caret) {
    for (std::int64_t i = caret; i < len(text) && !isLineBreak(at(text, i)); ++i) {
      if (!isInlineGap(at(text, i))) return std::nullopt;
    }
  }
  return d;
}

std::int64_t lineEndIndex(const FocusedTextInfo& read, std::int64_t caret) {
  const TextView text = read->text;
  caret = std::clamp<std::int64_t>(caret, 0, len(text));
  if (!isProseMirrorField(read)) {
    std::int64_t i = caret;
    while (i < len(text) && !isLineBreak(at(text, i))) ++i;
    return i;
  }
  // Checked first, since a scan from just after a sentence would run on to the end of the next
  // one.
  if (const auto gap = trailingGapStart(text, caret)) return *gap;
  for (std::int64_t i = caret; i < len(text); ++i) {
    // Must come before the boundary test, which accepts line breaks too: the line ends before a
    // break but after a sentence mark.
    if (isLineBreak(at(text, i))) return i;
    if (isBlockBoundaryAt(text, i)) return i + 1;
  }
  return len(text);
}

std::int64_t lineStartIndex(const FocusedTextInfo& read, std::int64_t caret) {
  const TextView text = read->text;
  caret = std::clamp<std::int64_t>(caret, 0, len(text));
  if (!isProseMirrorField(read)) {
    std::int64_t i = caret;
    while (i > 0 && !isLineBreak(at(text, i - 1))) --i;
    return i;
  }
  // In "One. Two." with the caret at 9, j drops to 8 past the last dot, goes back to 4 just after
  // the first one, then moves up over the space to 5.
  std::int64_t j = caret;
  if (const auto gap = trailingGapStart(text, caret)) {
    // The sentence's own end does not end the line it is on.
    j = *gap;
    while (j > 0 && isSentenceEnd(at(text, j - 1))) --j;
  }
  while (j > 0 && !isBlockBoundaryAt(text, j - 1)) --j;
  while (j < caret && isInlineGap(at(text, j))) ++j;
  return j;
}

bool needsWiderRead(const FocusedTextInfo& read, std::int64_t target, bool isStart) {
  if (!read->windowed) return false;
  const TextView text = read->text;
  const bool proseMirror = isProseMirrorField(read);
  if (isStart) {
    if (read->textWindowClippedStart || read->sliceBase() == 0) return false;
    // A line end before the target proves that the line starts inside the slice.
    for (std::int64_t j = 0; j < std::min(target, len(text)); ++j) {
      if (endsLineAt(proseMirror, text, j)) return false;
    }
    return true;
  }
  if (read->textWindowClippedEnd || target < len(text)) return false;
  if (target == 0) return true;
  return !endsLineAt(proseMirror, text, target - 1);
}

std::optional<NextLineTarget> nextLineStart(TextView text, std::int64_t searchFrom) {
  searchFrom = std::clamp<std::int64_t>(searchFrom, 0, len(text));
  for (std::int64_t j = searchFrom; j < len(text); ++j) {
    const char32_t c = at(text, j);
    if (c != U'.' && c != U';' && c != U':' && c != U'\n') continue;
    std::int64_t k = j + 1;
    while (k < len(text) && (at(text, k) == U' ' || at(text, k) == U'\t' || at(text, k) == U'\r' || at(text, k) == U'\n')) {
      ++k;
    }
    if (k < len(text)) return NextLineTarget{j, k};
    // Only blanks lie beyond this mark, so a later mark could not give a start either.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace app::caret_targets
