#pragma once
// The units of text voice commands act on around the caret: sentences,
// dictated lines, lines, paragraphs and words, and the spans the deleting
// and selecting actions take. Pure functions over a field's read text;
// offsets are local offsets into that text (code points) unless a name says
// document offset. They never fail: positions are clamped to the text.
#include <cstdint>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"

namespace app::text_units {

struct TextSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const TextSpan&) const = default;
};

struct AnchorTrim {
  Text text{};
  std::int64_t leadingStripped = 0;
  std::int64_t trailingStripped = 0;
  bool operator==(const AnchorTrim&) const = default;
};

bool isLineBreak(char32_t c);
bool isInvisibleMark(char32_t c);
bool isWhiteSpace(char32_t c);
// A letter, a number, the apostrophe or the hyphen-minus.
bool isWordChar(char32_t c);
bool isTrailingPunctuation(char32_t c);

// "." "?" "!" ";" ":" or a line feed; a "." between two digits ("2.5") is
// none.
bool isSentenceBoundaryAt(TextView text, std::int64_t index);
// A line break, ";", ":" or a sentence-ending "."; "?" and "!" are none.
bool isLineTerminatorAt(TextView text, std::int64_t index);

std::int64_t sentenceStartBefore(TextView text, std::int64_t pos);
std::int64_t sentenceEndAfter(TextView text, std::int64_t pos);
std::optional<TextSpan> nextSentenceSpan(const FocusedTextInfo& read);
std::optional<TextSpan> previousSentenceSpan(const FocusedTextInfo& read);
// How far a selection runs past the end of its first sentence.
std::optional<std::int64_t> firstSentenceOvershoot(TextView selected);
// How many characters come before a selection's last sentence.
std::optional<std::int64_t> lastSentenceLead(TextView selected);

// The start of the line break right before `pos` ("\r\n" is one), or `pos`.
std::int64_t lineBreakStartBefore(TextView text, std::int64_t pos);
// Past the line break at `pos`, or `pos`.
std::int64_t lineBreakEndAt(TextView text, std::int64_t pos);
std::int64_t lineStart(TextView text, std::int64_t pos);
std::int64_t lineEnd(TextView text, std::int64_t pos);
// `pos` follows a blank line (or is 0).
bool isParagraphStart(TextView text, std::int64_t pos);
std::int64_t paragraphStart(TextView text, std::int64_t pos);
// The line break that ends the paragraph's last line, or the text's end.
std::int64_t paragraphEnd(TextView text, std::int64_t pos);

// The dictated line around `pos`. Where the caret's line holds text, the
// start never reaches back over the line break before the caret.
std::int64_t lineClauseStartBefore(TextView text, std::int64_t pos);
std::int64_t lineClauseEndAfter(TextView text, std::int64_t pos);
std::int64_t lineClauseTerminatorBefore(TextView text, std::int64_t pos);

std::optional<TextSpan> lastWordBefore(TextView text, std::int64_t pos);
std::optional<TextSpan> nextWordAfter(TextView text, std::int64_t pos);
// The span with the spaces before it and one mark after it.
TextSpan widenForDeletion(TextView text, TextSpan span);
bool isInsideLargerWord(TextView text, TextSpan span);
// Characters that are not word characters at `pos` on (behind `pos`), at
// most 5.
std::int64_t nonWordRunAhead(TextView text, std::int64_t pos);
std::int64_t nonWordRunBehind(TextView text, std::int64_t pos);

// Line breaks and invisible marks off both ends.
AnchorTrim trimAnchorText(TextView text);
// None unless 0 <= start < end <= length.
std::optional<Text> safeSubstring(TextView text, std::int64_t start, std::int64_t end);

std::int64_t caretBeforeSelection(const FocusedTextInfo& read);
std::int64_t caretAfterSelection(const FocusedTextInfo& read);
std::int64_t directionalAnchor(const FocusedTextInfo& read, bool backward);
bool atTextEdge(const FocusedTextInfo& read, bool backward);
// A document offset clamped to the read slice.
std::int64_t clampToSlice(const FocusedTextInfo& read, std::int64_t documentOffset);

}  // namespace app::text_units
