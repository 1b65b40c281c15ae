#pragma once
// The word-level comparison of a turn's live slice (what stands in the field)
// with the engine's final text, the normalisers the reconcile's text
// searches share, and the loose token comparison of the line-break restore.
// Pure functions over UTF-32 text: offsets are code points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/store/enums/injection_enums.h"
#include "app/store/records/record.h"
#include "app/store/records/text.h"

namespace app {

// One word of a text: [start, end) in the text it was cut from, the matched
// characters, and its comparison form (lower case, letters, marks and
// digits only).
struct WordTokenFields {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text text{};
  Text key{};
};
APP_RECORD(WordToken, start, end, text, key);

// A step of the diff: live tokens [aStart, aEnd) against final tokens
// [bStart, bEnd). An insert has an empty live range, a delete an empty final
// range.
struct WordDiffOpFields {
  WordDiffKind kind = WordDiffKind::equal;
  std::int64_t aStart = 0;
  std::int64_t aEnd = 0;
  std::int64_t bStart = 0;
  std::int64_t bEnd = 0;
};
APP_RECORD(WordDiffOp, kind, aStart, aEnd, bStart, bEnd);

// How much of the live text survives in the final: live words inside equal
// operations, and the two token counts. Text form
// "anchored=<n> existing=<n> final=<n>".
struct AnchorStatsFields {
  std::int64_t anchored = 0;
  std::int64_t existing = 0;
  std::int64_t final = 0;

  void appendOwnString(std::string& out) const;
};
APP_RECORD(AnchorStats, anchored, existing, final);

// U+200B..U+200F, U+2060, U+FEFF and U+FFFC: characters a field may hold
// that nobody sees.
bool isInvisibleCharacter(char32_t c);

// `text` without its invisible characters.
Text stripInvisibleCharacters(TextView text);

// A normalised text and, for each of its characters, the index in the input
// it came from.
struct IndexMappedText {
  Text text;
  std::vector<std::size_t> inputIndex;
};

// `text` without its invisible characters, with the index map.
IndexMappedText stripInvisibleWithIndexMap(TextView text);
// CR LF and a lone CR become LF, U+00A0 a space, invisible characters go;
// with the index map.
IndexMappedText normalizeWithIndexMap(TextView text);
// The normalised text without its trailing spaces and tabs.
Text matchKey(TextView text);

// The words of `text` in order: runs of letters, combining marks and digits,
// joined through single straight or curly apostrophes.
std::vector<WordToken> tokenizeWords(TextView text);
// The keys of `tokens`, in order.
std::vector<Text> wordKeys(const std::vector<WordToken>& tokens);

// A longest-common-subsequence diff of two key lists, covering both
// completely and in order. Its table holds (live + 1) × (final + 1) cells:
// both texts are one turn long, so no length is refused.
std::vector<WordDiffOp> diffWordKeys(const std::vector<Text>& live, const std::vector<Text>& final);

AnchorStats countAnchoredWords(const std::vector<WordDiffOp>& ops, std::int64_t existing, std::int64_t final);
// The stats of the two texts' tokenisations.
AnchorStats anchorStatsFor(TextView liveText, TextView finalText);

// Two whitespace-delimited tokens that name the same word, ignoring case,
// punctuation and a plural or similar extension of a key of 2+ characters.
bool tokensLooselyEqual(TextView x, TextView y);

}  // namespace app
