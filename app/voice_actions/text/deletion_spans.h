#pragma once
// The spans the unit deletions take, in local offsets of a field's read
// text: the last sentence, the word before or after the caret, the
// dictated line and the paragraph around it. None where the unit is not
// there (no word, caret at the start, empty text): the action then
// succeeds without touching the field.
#include <cstdint>
#include <optional>

#include "app/voice_actions/text/text_units.h"

namespace app::deletion_spans {

using text_units::TextSpan;

// [start of the sentence before the caret, caret).
std::optional<TextSpan> lastSentence(TextView text, std::int64_t caret);
// The word before the caret with the spaces before it and one mark after.
std::optional<TextSpan> lastWord(TextView text, std::int64_t caret);
// From the caret to the end of the next word.
std::optional<TextSpan> nextWord(TextView text, std::int64_t caret);
// The caret the dictated line is found from: a caret just after a
// terminator stands on the clause that terminator ends.
std::int64_t lineCaret(TextView text, std::int64_t caret);
// The dictated line around the caret with the line break that ends it (the
// last line takes the one before it).
std::optional<TextSpan> currentLine(TextView text, std::int64_t caret);
// The paragraph with the blank line after it (the last paragraph takes the
// line break before it).
std::optional<TextSpan> currentParagraph(TextView text, std::int64_t caret);

}  // namespace app::deletion_spans
