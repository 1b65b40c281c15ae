#pragma once
// Character edit scripts: the one comparison of two texts that every part of
// the scratchpad uses (the pad's styles carried over a changed text, the
// transfer's range edits, the template rewrite). Pure; positions are code
// points of the old text.
#include <cstdint>
#include <vector>

#include "app/store/records/text.h"

namespace app {

// Replaces [start, end) of the old text by `text`: start == end inserts,
// an empty text deletes.
struct TextEdit {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text text;
  bool operator==(const TextEdit&) const = default;
};

// CR LF and then every remaining CR become LF.
Text normalizeLineEndings(TextView text);

// The edits that turn `oldText` into `newText`, ascending and disjoint.
// The common prefix and suffix are cut off; what is left is aligned
// character by character while the two middles are small (their product at
// most kAlignmentLimit), and split at a line of the old middle that occurs
// once in the new one otherwise, longest line first; without such a line
// the whole middle is one edit.
inline constexpr std::int64_t kAlignmentLimit = 250000;
std::vector<TextEdit> computeTextEdits(TextView oldText, TextView newText);

// Merges an edit into the one before when the old text between them is at
// most kCoalesceGap characters and holds no LF.
inline constexpr std::int64_t kCoalesceGap = 20;
std::vector<TextEdit> coalesceTextEdits(const std::vector<TextEdit>& edits, TextView oldText);

// The start of the occurrence of `needle` nearest to `position` (the
// earlier on a tie; overlapping occurrences count); -1 when none.
std::int64_t nearestOccurrence(TextView text, TextView needle, std::int64_t position);
// The start of `needle` when it occurs exactly once; -1 when it is empty,
// absent or repeated.
std::int64_t uniqueOccurrence(TextView text, TextView needle);

}  // namespace app
