#pragma once
// The word-level pieces of a user's edit of dictated text, and the small
// text operations learning keys its state by. Offsets and lengths are code
// points.
#include <cstddef>
#include <string>
#include <vector>

#include "app/store/records/learning_records.h"

namespace app {

// The stretch a single diff may span, the tokens a side, the hunks of one
// evaluation and the longest learnable span.
inline constexpr std::size_t kMaxChangedStretch = 2000;
inline constexpr std::size_t kMaxTokensPerSide = 200;
inline constexpr std::size_t kMaxHunks = 5;
inline constexpr std::size_t kMaxSpanLength = 200;
inline constexpr std::size_t kContextLength = 200;

// ASCII letters, digits, apostrophe and hyphen.
bool isLearningWordChar(char32_t c);

// The non-empty runs between white space, in order.
std::vector<TextView> whitespaceWords(TextView text);

// Trimmed and lower-cased.
Text normalizedLearningText(TextView text);

// The normalised original, U+0000 and the normalised edit.
Text candidateKey(TextView originalSpan, TextView editedSpan);


// The regions where `newText` replaced words of `oldText`: none for equal
// texts, a changed stretch over 2,000 characters, more than 200 tokens a
// side or more than five hunks; pure insertions and deletions are left out.
std::vector<ExtractedEditRegion> extractEditRegions(TextView oldText, TextView newText);

// About 200 characters of `text` around [currentStart, currentEnd).
Text contextWindow(TextView text, std::size_t currentStart, std::size_t currentEnd);

}  // namespace app
