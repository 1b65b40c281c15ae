/*
 * Turns a caret into the half-open span a unit deletion takes, using the word, sentence, clause
 * and paragraph searches of text_units. An empty sentence, line or paragraph span becomes none. A
 * line or paragraph takes one neighbouring line break with it, the one after or, when the unit
 * closes the text, the one before, so that no empty line stays behind.
 */
#include "app/voice_actions/text/deletion_spans.h"

#include <algorithm>

namespace app::deletion_spans {
namespace {

using namespace text_units;

std::int64_t len(TextView text) { return static_cast<std::int64_t>(text.size()); }

std::optional<TextSpan> nonEmpty(std::int64_t start, std::int64_t end) {
  if (start >= end) return std::nullopt;
  return TextSpan{start, end};
}

}  // namespace

std::optional<TextSpan> lastSentence(TextView text, std::int64_t caret) {
  caret = std::clamp<std::int64_t>(caret, 0, len(text));
  if (caret == 0) return std::nullopt;
  return nonEmpty(sentenceStartBefore(text, caret), caret);
}

std::optional<TextSpan> lastWord(TextView text, std::int64_t caret) {
  const auto word = lastWordBefore(text, caret);
  if (!word) return std::nullopt;
  return widenForDeletion(text, *word);
}

std::optional<TextSpan> nextWord(TextView text, std::int64_t caret) {
  caret = std::clamp<std::int64_t>(caret, 0, len(text));
  const auto word = nextWordAfter(text, caret);
  if (!word) return std::nullopt;
  // Starts at the caret, not at the word, so the gap before the word goes too.
  return TextSpan{caret, word->end};
}

std::int64_t lineCaret(TextView text, std::int64_t caret) {
  if (lineClauseStartBefore(text, caret) >= lineClauseEndAfter(text, caret)) {
    return lineClauseTerminatorBefore(text, caret);
  }
  return caret;
}

std::optional<TextSpan> currentLine(TextView text, std::int64_t caret) {
  if (text.empty()) return std::nullopt;
  // Moved first, because both clause bounds below must come from the same caret.
  caret = lineCaret(text, caret);
  std::int64_t start = lineClauseStartBefore(text, caret);
  std::int64_t end = lineClauseEndAfter(text, caret);
  // A clause that ends at a mark inside the line takes no break after it. For the last line of
  // "One\nTwo", start 4 and end 7 become 3 and 7.
  if (end < len(text) && isLineBreak(text[static_cast<std::size_t>(end)])) {
    end = lineBreakEndAt(text, end);
  } else if (start > 0 && end >= len(text)) {
    start = lineBreakStartBefore(text, start);
  }
  return nonEmpty(start, end);
}

std::optional<TextSpan> currentParagraph(TextView text, std::int64_t caret) {
  if (text.empty()) return std::nullopt;
  caret = std::clamp<std::int64_t>(caret, 0, len(text));
  std::int64_t start = paragraphStart(text, caret);
  std::int64_t end = paragraphEnd(text, caret);
  if (end < len(text)) {
    end = lineBreakEndAt(text, end);
  } else if (start > 0) {
    start = lineBreakStartBefore(text, start);
  }
  return nonEmpty(start, end);
}

}  // namespace app::deletion_spans
