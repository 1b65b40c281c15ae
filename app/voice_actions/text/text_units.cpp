#include "app/voice_actions/text/text_units.h"

#include <algorithm>

#include "app/injection/transcript/ecma_text.h"
#include "base/unicode.h"

namespace app::text_units {
namespace {

std::int64_t len(TextView text) { return static_cast<std::int64_t>(text.size()); }
std::int64_t clampPos(TextView text, std::int64_t pos) { return std::clamp<std::int64_t>(pos, 0, len(text)); }
char32_t at(TextView text, std::int64_t i) { return text[static_cast<std::size_t>(i)]; }
bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isSentenceEndMark(char32_t c) { return c == U'.' || c == U'?' || c == U'!'; }
bool isClauseEndMark(char32_t c) { return isSentenceEndMark(c) || c == U';' || c == U':' || c == U'\n'; }

}  // namespace

bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }
bool isInvisibleMark(char32_t c) { return c == U'\uFEFF' || c == U'\u200B'; }
bool isWhiteSpace(char32_t c) { return isEcmaSpace(c); }
bool isWordChar(char32_t c) {
  return base::unicode::is_letter(c) || base::unicode::is_numeric(c) || c == U'\'' || c == U'-';
}
bool isTrailingPunctuation(char32_t c) { return TextView{U".,;:!?"}.find(c) != TextView::npos; }

bool isSentenceBoundaryAt(TextView text, std::int64_t index) {
  if (index < 0 || index >= len(text)) return false;
  const char32_t c = at(text, index);
  if (c != U'.') return isClauseEndMark(c);
  if (index == 0 || index == len(text) - 1) return true;
  return !isAsciiDigit(at(text, index - 1)) || !isAsciiDigit(at(text, index + 1));
}

bool isLineTerminatorAt(TextView text, std::int64_t index) {
  if (index < 0 || index >= len(text)) return false;
  const char32_t c = at(text, index);
  if (isLineBreak(c) || c == U';' || c == U':') return true;
  return c == U'.' && isSentenceBoundaryAt(text, index);
}

std::int64_t sentenceStartBefore(TextView text, std::int64_t pos) {
  if (pos <= 0) return 0;
  pos = clampPos(text, pos);
  std::int64_t p = pos;
  while (p > 0 && isWhiteSpace(at(text, p - 1))) --p;
  if (p > 0 && isSentenceBoundaryAt(text, p - 1)) --p;
  for (std::int64_t i = p - 1; i >= 0; --i) {
    if (!isSentenceBoundaryAt(text, i)) continue;
    std::int64_t q = i + 1;
    while (q < pos && isWhiteSpace(at(text, q))) ++q;
    return q;
  }
  return 0;
}

std::int64_t sentenceEndAfter(TextView text, std::int64_t pos) {
  for (std::int64_t i = std::max<std::int64_t>(pos, 0); i < len(text); ++i) {
    if (isSentenceBoundaryAt(text, i)) return i + 1;
  }
  return len(text);
}

std::optional<TextSpan> nextSentenceSpan(const FocusedTextInfo& read) {
  const TextView text = read->text;
  std::int64_t anchor = directionalAnchor(read, false);
  while (anchor < len(text) && isWhiteSpace(at(text, anchor))) ++anchor;
  if (anchor >= len(text)) return std::nullopt;
  const std::int64_t end = sentenceEndAfter(text, anchor);
  return TextSpan{sentenceStartBefore(text, end), end};
}

std::optional<TextSpan> previousSentenceSpan(const FocusedTextInfo& read) {
  const TextView text = read->text;
  const std::int64_t anchor = directionalAnchor(read, true);
  if (anchor <= 0) return std::nullopt;
  const std::int64_t start = sentenceStartBefore(text, anchor);
  if (start >= anchor) return std::nullopt;
  return TextSpan{start, sentenceEndAfter(text, start)};
}

std::optional<std::int64_t> firstSentenceOvershoot(TextView u) {
  const std::int64_t n = len(u);
  bool content = false;
  for (std::int64_t k = 0; k < n; ++k) {
    const bool boundary = isSentenceBoundaryAt(u, k);
    if (boundary && content) {
      std::int64_t j = k + 1;
      while (j < n && isWhiteSpace(at(u, j)) && at(u, j) != U'\n') ++j;
      return n - j;
    }
    if (!boundary && !isWhiteSpace(at(u, k))) content = true;
  }
  return std::nullopt;
}

std::optional<std::int64_t> lastSentenceLead(TextView u) {
  const std::int64_t n = len(u);
  bool content = false;
  for (std::int64_t i = n - 1; i >= 0; --i) {
    const bool boundary = isSentenceBoundaryAt(u, i);
    if (boundary && content) {
      std::int64_t j = i + 1;
      while (j < n && isWhiteSpace(at(u, j))) ++j;
      return j;
    }
    if (!boundary && !isWhiteSpace(at(u, i))) content = true;
  }
  return std::nullopt;
}

std::int64_t lineBreakStartBefore(TextView text, std::int64_t pos) {
  if (pos < 1) return 0;
  pos = clampPos(text, pos);
  std::int64_t d = pos - 1;
  while (d > 0 && isInvisibleMark(at(text, d))) --d;
  if (at(text, d) == U'\n' && d > 0 && at(text, d - 1) == U'\r') return d - 1;
  if (isLineBreak(at(text, d))) return d;
  return pos;
}

std::int64_t lineBreakEndAt(TextView text, std::int64_t pos) {
  if (pos >= len(text) || pos < 0) return pos;
  if (at(text, pos) == U'\r' && pos + 1 < len(text) && at(text, pos + 1) == U'\n') return pos + 2;
  if (isLineBreak(at(text, pos))) return pos + 1;
  return pos;
}

std::int64_t lineStart(TextView text, std::int64_t pos) {
  pos = clampPos(text, pos);
  while (pos > 0 && !isLineBreak(at(text, pos - 1))) --pos;
  return pos;
}

std::int64_t lineEnd(TextView text, std::int64_t pos) {
  pos = clampPos(text, pos);
  while (pos < len(text) && !isLineBreak(at(text, pos))) ++pos;
  return pos;
}

bool isParagraphStart(TextView text, std::int64_t pos) {
  if (pos <= 0) return true;
  std::int64_t p = pos;
  for (int breaks = 0; breaks < 2; ++breaks) {
    const std::int64_t before = lineBreakStartBefore(text, p);
    if (before == p) return false;
    p = before;
  }
  return true;
}

std::int64_t paragraphStart(TextView text, std::int64_t pos) {
  std::int64_t p = lineStart(text, pos);
  while (p > 0 && !isParagraphStart(text, p)) {
    for (std::int64_t before = lineBreakStartBefore(text, p); before != p; before = lineBreakStartBefore(text, p)) {
      p = before;
    }
    if (p == 0) return 0;
    p = lineStart(text, p - 1);
  }
  return p;
}

std::int64_t paragraphEnd(TextView text, std::int64_t pos) {
  std::int64_t j = lineEnd(text, pos);
  while (j < len(text)) {
    const std::int64_t after = lineBreakEndAt(text, j);
    if (after >= len(text)) return len(text);
    if (isParagraphStart(text, after)) return j;
    j = lineEnd(text, after);
  }
  return j;
}

std::int64_t lineClauseStartBefore(TextView text, std::int64_t pos) {
  pos = clampPos(text, pos);
  // On a line that holds text the walk back stops at the line break before
  // the caret: stepping over it would take the line above into the span.
  const bool lineHasText = lineStart(text, pos) != lineEnd(text, pos);
  std::int64_t p = pos;
  while (p > 0 && isWhiteSpace(at(text, p - 1)) && !(lineHasText && isLineBreak(at(text, p - 1)))) --p;
  for (std::int64_t i = p - 1; i >= 0; --i) {
    if (!isLineTerminatorAt(text, i)) continue;
    std::int64_t q = i + 1;
    while (q < pos && isWhiteSpace(at(text, q)) && !isLineBreak(at(text, q))) ++q;
    return q;
  }
  return 0;
}

std::int64_t lineClauseEndAfter(TextView text, std::int64_t pos) {
  for (std::int64_t i = std::max<std::int64_t>(pos, 0); i < len(text); ++i) {
    if (!isLineTerminatorAt(text, i)) continue;
    std::int64_t e = i + 1;
    while (e < len(text) && isWhiteSpace(at(text, e)) && !isLineBreak(at(text, e))) ++e;
    return e;
  }
  return len(text);
}

std::int64_t lineClauseTerminatorBefore(TextView text, std::int64_t pos) {
  std::int64_t p = clampPos(text, pos);
  while (p > 0 && isWhiteSpace(at(text, p - 1))) --p;
  if (p > 0 && isLineTerminatorAt(text, p - 1)) return p - 1;
  return pos;
}

std::optional<TextSpan> lastWordBefore(TextView text, std::int64_t pos) {
  std::int64_t e = clampPos(text, pos);
  while (e > 0 && !isWordChar(at(text, e - 1))) --e;
  if (e == 0) return std::nullopt;
  std::int64_t l = e;
  while (l > 0 && isWordChar(at(text, l - 1))) --l;
  return TextSpan{l, e};
}

std::optional<TextSpan> nextWordAfter(TextView text, std::int64_t pos) {
  std::int64_t j = clampPos(text, pos);
  while (j < len(text) && !isWordChar(at(text, j))) ++j;
  if (j >= len(text)) return std::nullopt;
  std::int64_t k = j;
  while (k < len(text) && isWordChar(at(text, k))) ++k;
  return TextSpan{j, k};
}

TextSpan widenForDeletion(TextView text, TextSpan span) {
  std::int64_t s = clampPos(text, span.start);
  std::int64_t e = clampPos(text, span.end);
  while (s > 0 && isWhiteSpace(at(text, s - 1)) && !isLineBreak(at(text, s - 1))) --s;
  if (e < len(text) && isTrailingPunctuation(at(text, e))) ++e;
  return {s, e};
}

bool isInsideLargerWord(TextView text, TextSpan span) {
  if (span.start > 0 && span.start <= len(text) && isWordChar(at(text, span.start - 1))) return true;
  return span.end >= 0 && span.end < len(text) && isWordChar(at(text, span.end));
}

std::int64_t nonWordRunAhead(TextView text, std::int64_t pos) {
  std::int64_t n = 0;
  for (std::int64_t i = clampPos(text, pos); i < len(text) && n < 5 && !isWordChar(at(text, i)); ++i) ++n;
  return n;
}

std::int64_t nonWordRunBehind(TextView text, std::int64_t pos) {
  std::int64_t n = 0;
  for (std::int64_t i = clampPos(text, pos) - 1; i >= 0 && n < 5 && !isWordChar(at(text, i)); --i) ++n;
  return n;
}

AnchorTrim trimAnchorText(TextView text) {
  const auto strippable = [](char32_t c) { return isLineBreak(c) || isInvisibleMark(c); };
  std::int64_t lead = 0;
  while (lead < len(text) && strippable(at(text, lead))) ++lead;
  std::int64_t trail = 0;
  while (trail < len(text) - lead && strippable(at(text, len(text) - 1 - trail))) ++trail;
  return {Text{text.substr(static_cast<std::size_t>(lead), static_cast<std::size_t>(len(text) - lead - trail))},
          lead, trail};
}

std::optional<Text> safeSubstring(TextView text, std::int64_t start, std::int64_t end) {
  if (start < 0 || start >= end || end > len(text)) return std::nullopt;
  return Text{text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))};
}

std::int64_t caretBeforeSelection(const FocusedTextInfo& read) {
  return read.fields().toLocalOffset(read->selectionStart != read->selectionEnd ? read->selectionStart : read->caret);
}

std::int64_t caretAfterSelection(const FocusedTextInfo& read) {
  return read.fields().toLocalOffset(read->selectionStart != read->selectionEnd ? read->selectionEnd : read->caret);
}

std::int64_t directionalAnchor(const FocusedTextInfo& read, bool backward) {
  return backward ? caretBeforeSelection(read) : caretAfterSelection(read);
}

bool atTextEdge(const FocusedTextInfo& read, bool backward) {
  const std::int64_t anchor = directionalAnchor(read, backward);
  return backward ? anchor <= 0 : anchor >= len(read->text);
}

std::int64_t clampToSlice(const FocusedTextInfo& read, std::int64_t documentOffset) {
  const std::int64_t base = read.fields().sliceBase();
  return std::clamp<std::int64_t>(documentOffset, base, base + len(read->text));
}

}  // namespace app::text_units
