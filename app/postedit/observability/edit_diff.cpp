/*
 * Finds what changed between two texts and measures the change. diffObservedText() cuts both texts
 * into tokens, aligns them by longest common subsequence and merges neighbouring regions; when the
 * texts are empty or the table would be too large, it compares characters instead.
 * splitRegionAtSentences() takes one such region and separates the old words from text added
 * around them. The similarity, distance and kind functions work on plain text pairs and share the
 * word splitter and the distance template from the header. Nothing is kept between calls, but
 * tokens and word lists view their input, which must stay alive while they are used.
 */
#include "app/postedit/observability/edit_diff.h"

#include <cstdint>
#include <limits>

#include "app/injection/transcript/ecma_text.h"
#include "base/unicode.h"

namespace app {

namespace {

// Limits the product of the two middles' token counts, which is the size of the alignment table.
constexpr std::int64_t kMaxTokenCells = 65536;
constexpr std::int64_t kMaxDistanceCells = 1048576;
// These two limits bound the work of alignBySimilarity(), which computes an edit distance for each
// window of new words: at most 256 windows, each against at most 16 old words.
constexpr std::size_t kMaxSplitOldWords = 16;
constexpr std::size_t kMaxSplitNewWords = 256;
constexpr double kMinAlignmentSimilarity = 0.5;

enum class TokenClass { word, space, other };

// Letters, marks, digits and the underscore: the tokeniser's word class.
bool isTokenWordChar(char32_t c) {
  return c == U'_' || base::unicode::is_letter(c) || base::unicode::is_mark(c) || base::unicode::is_numeric(c);
}
// Letters, digits and the underscore, without marks: what widens a fallback
// region.
bool isFallbackWordChar(char32_t c) {
  return c == U'_' || base::unicode::is_letter(c) || base::unicode::is_numeric(c);
}
bool isLetterOrDigit(char32_t c) { return base::unicode::is_letter(c) || base::unicode::is_numeric(c); }

TokenClass classOf(char32_t c) {
  if (isTokenWordChar(c)) return TokenClass::word;
  if (isEcmaSpace(c)) return TokenClass::space;
  return TokenClass::other;
}

// Needs 0 <= start <= end <= text.size(); a negative offset would become a huge unsigned one in
// the casts.
Text cut(TextView text, std::int64_t start, std::int64_t end) {
  return Text(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

// Both texts are cut from the same offsets the region stores, so positions and contents cannot
// disagree.
DetectedProviderEdit region(TextView before, TextView after, std::int64_t baselineStart, std::int64_t baselineEnd,
                            std::int64_t currentStart, std::int64_t currentEnd) {
  return DetectedProviderEdit({.baselineStart = baselineStart,
                               .baselineEnd = baselineEnd,
                               .currentStart = currentStart,
                               .currentEnd = currentEnd,
                               .originalText = cut(before, baselineStart, baselineEnd),
                               .editedText = cut(after, currentStart, currentEnd)});
}

// White space, straight or curly apostrophes, slashes and hyphens only: what
// may stand between two regions that are reported as one.
bool isJoiningGap(TextView gap) {
  for (char32_t c : gap) {
    if (!(isEcmaSpace(c) || c == U'\'' || c == U'\u2019' || c == U'/' || c == U'-')) return false;
  }
  return true;
}

// Compares each region with the last one kept, so a chain of close changes folds into one. "red
// big car" to "blue small car" first gives red/blue and big/small; the gap is one space, so the
// result is "red big" [0,7) to "blue small" [0,10). The regions must be in text order, or the gap
// lengths would go negative.
std::vector<DetectedProviderEdit> mergeRegions(TextView before, TextView after,
                                               std::vector<DetectedProviderEdit> regions) {
  if (regions.size() < 2) return regions;
  std::vector<DetectedProviderEdit> kept{regions.front()};
  for (std::size_t i = 1; i < regions.size(); ++i) {
    const DetectedProviderEdit& last = kept.back();
    const DetectedProviderEdit& next = regions[i];
    const TextView oldGap = before.substr(static_cast<std::size_t>(last->baselineEnd),
                                          static_cast<std::size_t>(next->baselineStart - last->baselineEnd));
    const TextView newGap = after.substr(static_cast<std::size_t>(last->currentEnd),
                                         static_cast<std::size_t>(next->currentStart - last->currentEnd));
    if (isJoiningGap(oldGap) && isJoiningGap(newGap)) {
      kept.back() = region(before, after, last->baselineStart, next->baselineEnd, last->currentStart, next->currentEnd);
    } else {
      kept.push_back(next);
    }
  }
  return kept;
}

struct WordMatch {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Words that may hold single apostrophes, slashes or hyphens between parts.
std::vector<WordMatch> splitWords(TextView text) {
  std::vector<WordMatch> words;
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < length) {
    if (!isTokenWordChar(text[static_cast<std::size_t>(i)])) {
      ++i;
      continue;
    }
    const std::int64_t start = i;
    while (i < length && isTokenWordChar(text[static_cast<std::size_t>(i)])) ++i;
    while (i + 1 < length) {
      const char32_t joiner = text[static_cast<std::size_t>(i)];
      const bool joins = joiner == U'\'' || joiner == U'\u2019' || joiner == U'/' || joiner == U'-';
      // A joiner counts only with a word character right after it: "and/or" is one word, "a--b" is
      // two, and the last apostrophe of "dogs'" is left out.
      if (!joins || !isTokenWordChar(text[static_cast<std::size_t>(i + 1)])) break;
      ++i;
      while (i < length && isTokenWordChar(text[static_cast<std::size_t>(i)])) ++i;
    }
    words.push_back({start, i});
  }
  return words;
}

// "[.!?]\s|[\r\n]" somewhere in the text.
bool holdsSentenceBoundary(TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' || c == U'\n') return true;
    // The mark needs white space after it, so the point in "3.5" is no boundary, and neither is a
    // mark that ends the text.
    if ((c == U'.' || c == U'!' || c == U'?') && i + 1 < text.size() && isEcmaSpace(text[i + 1])) return true;
  }
  return false;
}

// Slides a window of as many words as the old text has over the new words and returns the index of
// the window's first word. Old and new stretches run from first word to last, including the
// punctuation between. `oldWords` must not be empty, because front() and back() are read
// unconditionally.
std::optional<std::size_t> alignBySimilarity(TextView oldText, TextView newText, const std::vector<WordMatch>& oldWords,
                                             const std::vector<WordMatch>& newWords) {
  const std::size_t n = oldWords.size();
  const TextView oldStretch = oldText.substr(static_cast<std::size_t>(oldWords.front().start),
                                             static_cast<std::size_t>(oldWords.back().end - oldWords.front().start));
  double best = -1.0;
  std::size_t bestAt = 0;
  for (std::size_t a = 0; a + n <= newWords.size(); ++a) {
    const std::int64_t start = newWords[a].start;
    const std::int64_t end = newWords[a + n - 1].end;
    const double score = textSimilarity(
        oldStretch, newText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // The strict comparison keeps the leftmost window when scores tie.
    if (score > best) {
      best = score;
      bestAt = a;
    }
  }
  if (best < kMinAlignmentSimilarity) return std::nullopt;
  return bestAt;
}

// Used when no window is similar enough. It looks only at where sentence boundaries fall, not at
// the words, and needs 1 <= n < m, which the caller has checked.
std::optional<std::size_t> alignBySentence(TextView newText, std::size_t n, const std::vector<WordMatch>& newWords) {
  const std::size_t m = newWords.size();
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  for (std::size_t k = 0; k + 1 < m; ++k) {
    const std::int64_t from = newWords[k].end;
    const std::int64_t to = newWords[k + 1].start;
    if (!holdsSentenceBoundary(newText.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)))) {
      continue;
    }
    if (!first) first = k;
    last = k;
  }
  if (!first) return std::nullopt;
  // The first sentence has exactly n words, so it is taken for the old text. With n = 2, "Hello
  // there. How are you" has its first boundary after word 1, which is n - 1, and gives 0.
  if (*first == n - 1) return 0;
  // The same test from the end: with n = 2 and m = 5, "Good morning all. Hello there" has its last
  // boundary after word 2, which is 5 - 2 - 1, and gives 3.
  if (*last == m - n - 1) return m - n;
  return std::nullopt;
}

Text lowered(TextView text) { return base::unicode::to_lower(text); }

// The parts are views into `text`, so the caller must keep that text alive while using them.
std::vector<TextView> wordsOf(TextView text) {
  std::vector<TextView> parts;
  const TextView trimmed = trimSpace(text);
  std::size_t i = 0;
  while (i < trimmed.size()) {
    while (i < trimmed.size() && isEcmaSpace(trimmed[i])) ++i;
    const std::size_t start = i;
    while (i < trimmed.size() && !isEcmaSpace(trimmed[i])) ++i;
    if (i > start) parts.push_back(trimmed.substr(start, i - start));
  }
  return parts;
}

// Keeps ASCII digits only; digits of other scripts are dropped.
Text digitsOf(TextView text) {
  Text out;
  for (char32_t c : text) {
    if (c >= U'0' && c <= U'9') out.push_back(c);
  }
  return out;
}

bool onlyNonAlnum(TextView text) {
  // Without this check an empty text would pass the loop and count as punctuation.
  if (text.empty()) return false;
  for (char32_t c : text) {
    if (isLetterOrDigit(c)) return false;
  }
  return true;
}

}  // namespace

// "can't go" becomes "can", "'", "t", " " and "go". The apostrophe splits the word here, unlike in
// splitWords(); mergeRegions() later rejoins changes on both sides of it.
std::vector<DiffToken> tokenizeForDiff(TextView text) {
  std::vector<DiffToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const TokenClass cls = classOf(text[i]);
    const std::size_t start = i;
    while (i < text.size() && classOf(text[i]) == cls) ++i;
    tokens.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(i), text.substr(start, i - start)});
  }
  return tokens;
}

std::vector<DetectedProviderEdit> diffObservedText(TextView before, TextView after) {
  if (before == after) return {};
  const std::vector<DiffToken> oldTokens = tokenizeForDiff(before);
  const std::vector<DiffToken> newTokens = tokenizeForDiff(after);
  const auto fallback = [&]() -> std::vector<DetectedProviderEdit> {
    std::optional<DetectedProviderEdit> only = characterFallbackRegion(before, after);
    if (!only) return {};
    return {std::move(*only)};
  };
  // An empty text has no tokens; the fallback then reports the other text as one whole insertion
  // or deletion.
  if (oldTokens.empty() || newTokens.empty()) return fallback();

  // Tokens compare by value alone, so equal words match even where their offsets differ.
  std::size_t p = 0;
  while (p < oldTokens.size() && p < newTokens.size() && oldTokens[p] == newTokens[p]) ++p;
  std::size_t oEnd = oldTokens.size();
  std::size_t nEnd = newTokens.size();
  // Stopping at p keeps the suffix from reusing prefix tokens. For "a a" to "a", the prefix takes
  // the only new token, and the region is the deleted " a".
  while (oEnd > p && nEnd > p && oldTokens[oEnd - 1] == newTokens[nEnd - 1]) {
    --oEnd;
    --nEnd;
  }
  const std::size_t n = oEnd - p;
  const std::size_t m = nEnd - p;
  if (static_cast<std::int64_t>(n) * static_cast<std::int64_t>(m) > kMaxTokenCells) return fallback();

  // The table of longest common subsequences of the two middles' suffixes.
  const std::size_t width = m + 1;
  // The extra row and column stay zero and stand for an empty rest. Sixteen bits are enough: a
  // count is at most the smaller of n and m, and with n * m limited to 65,536 that is at most 256.
  std::vector<std::uint16_t> cells((n + 1) * width, 0);
  const auto cell = [&](std::size_t i, std::size_t k) -> std::uint16_t& { return cells[i * width + k]; };
  // Filled from the end backwards, because each cell reads the row below and the cell to its
  // right.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = m; k-- > 0;) {
      cell(i, k) = oldTokens[p + i] == newTokens[p + k] ? static_cast<std::uint16_t>(cell(i + 1, k + 1) + 1)
                                                        : std::max(cell(i + 1, k), cell(i, k + 1));
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> anchors;
  std::size_t i = 0;
  std::size_t k = 0;
  while (i < n && k < m) {
    if (oldTokens[p + i] == newTokens[p + k]) {
      anchors.emplace_back(p + i, p + k);
      ++i;
      ++k;
    } else if (cell(i + 1, k) < cell(i, k + 1)) {
      ++k;
    } else {
      ++i;
    }
  }
  // This closing anchor lets the loop below emit a change after the last match. Its indexes may be
  // one past the last token, so only the tokens before it are read.
  anchors.emplace_back(oEnd, nEnd);

  // An insertion at the very end starts past the last token, where the position is the text's
  // length.
  const auto startOf = [](const std::vector<DiffToken>& tokens, std::size_t index, TextView text) {
    return index < tokens.size() ? tokens[index].start : static_cast<std::int64_t>(text.size());
  };
  std::vector<DetectedProviderEdit> regions;
  std::size_t o = p;
  std::size_t c = p;
  for (const auto& [ao, ac] : anchors) {
    // Whatever lies between two anchors is one region; a side with no tokens gets an empty range
    // at its position. "a c" to "a b c" has the prefix "a" and space and the suffix "c", so the
    // region is baseline [2,2) and current [2,4), the inserted "b ".
    if (o < ao || c < ac) {
      const std::int64_t baselineStart = startOf(oldTokens, o, before);
      const std::int64_t baselineEnd = o < ao ? oldTokens[ao - 1].end : baselineStart;
      const std::int64_t currentStart = startOf(newTokens, c, after);
      const std::int64_t currentEnd = c < ac ? newTokens[ac - 1].end : currentStart;
      regions.push_back(region(before, after, baselineStart, baselineEnd, currentStart, currentEnd));
    }
    o = ao + 1;
    c = ac + 1;
  }
  return mergeRegions(before, after, std::move(regions));
}

std::optional<DetectedProviderEdit> characterFallbackRegion(TextView before, TextView after) {
  if (before == after) return std::nullopt;
  const auto oldLength = static_cast<std::int64_t>(before.size());
  const auto newLength = static_cast<std::int64_t>(after.size());
  std::int64_t s = 0;
  while (s < oldLength && s < newLength && before[static_cast<std::size_t>(s)] == after[static_cast<std::size_t>(s)]) {
    ++s;
  }
  std::int64_t e = oldLength;
  std::int64_t f = newLength;
  // Both ends stop at s so that the suffix cannot overlap the prefix in the shorter text.
  while (e > s && f > s && before[static_cast<std::size_t>(e - 1)] == after[static_cast<std::size_t>(f - 1)]) {
    --e;
    --f;
  }
  // The range check lets callers ask for s - 1 at the start of the text and for e at its end; both
  // simply answer no.
  const auto oldWordAt = [&](std::int64_t at) {
    return at >= 0 && at < oldLength && isFallbackWordChar(before[static_cast<std::size_t>(at)]);
  };
  const auto newWordAt = [&](std::int64_t at) {
    return at >= 0 && at < newLength && isFallbackWordChar(after[static_cast<std::size_t>(at)]);
  };
  const auto anyWord = [](TextView text) {
    for (char32_t ch : text) {
      if (isFallbackWordChar(ch)) return true;
    }
    return false;
  };
  const TextView oldSide = before.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
  const TextView newSide = after.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(f - s));
  // Widens for a replacement with a word character on either side, and for a deletion or insertion
  // with word characters directly on both sides. "cat" to "cart" inserts "r" between "a" and "t"
  // and is reported as the whole words; "cat" to "cats" stays an insertion of "s".
  const bool widen = (!oldSide.empty() && !newSide.empty() && (anyWord(oldSide) || anyWord(newSide))) ||
                     (newSide.empty() && oldWordAt(s - 1) && oldWordAt(e)) ||
                     (oldSide.empty() && oldWordAt(s - 1) && oldWordAt(s));
  // One start serves both texts because everything before s is equal. The ends move by the same
  // number of steps, since the texts after e and f are equal too.
  if (widen) {
    while (s > 0 && (oldWordAt(s - 1) || newWordAt(s - 1))) --s;
    while (oldWordAt(e)) ++e;
    while (newWordAt(f)) ++f;
  }
  return region(before, after, s, e, s, f);
}

std::vector<DetectedProviderEdit> splitRegionAtSentences(const DetectedProviderEdit& whole) {
  const TextView oldText = whole->originalText;
  const TextView newText = whole->editedText;
  const std::vector<WordMatch> oldWords = splitWords(oldText);
  const std::vector<WordMatch> newWords = splitWords(newText);
  const std::size_t n = oldWords.size();
  const std::size_t m = newWords.size();
  // The region stays whole when it had no words, gained none, or exceeds the limits. This also
  // guarantees the non-empty lists and n < m that the two alignments rely on.
  if (n < 1 || n > kMaxSplitOldWords || m > kMaxSplitNewWords || m <= n) return {whole};
  std::optional<std::size_t> a = alignBySimilarity(oldText, newText, oldWords, newWords);
  if (!a) a = alignBySentence(newText, n, newWords);
  if (!a) return {whole};

  const std::int64_t oldFirst = oldWords.front().start;
  const std::int64_t oldLast = oldWords.back().end;
  const std::int64_t newFirst = newWords[*a].start;
  const std::int64_t newLast = newWords[*a + n - 1].end;
  // Offsets inside the region's own texts are shifted by the region's starts, so the parts have
  // positions in the full texts.
  const auto part = [&](std::int64_t os, std::int64_t oe, std::int64_t ns, std::int64_t ne) {
    return DetectedProviderEdit({.baselineStart = whole->baselineStart + os,
                                 .baselineEnd = whole->baselineStart + oe,
                                 .currentStart = whole->currentStart + ns,
                                 .currentEnd = whole->currentStart + ne,
                                 .originalText = cut(oldText, os, oe),
                                 .editedText = cut(newText, ns, ne)});
  };
  std::vector<DetectedProviderEdit> parts;
  for (DetectedProviderEdit candidate :
       {part(0, oldFirst, 0, newFirst), part(oldFirst, oldLast, newFirst, newLast),
        part(oldLast, static_cast<std::int64_t>(oldText.size()), newLast, static_cast<std::int64_t>(newText.size()))}) {
    // For "hello there" to "hello there. How are you" the first two pairs are equal and dropped,
    // leaving the insertion ". How are you" at offset 11 of the region. At least one part remains,
    // because the word counts differ and so the texts do too.
    if (candidate->originalText != candidate->editedText) parts.push_back(std::move(candidate));
  }
  return parts;
}

double textSimilarity(TextView a, TextView b) {
  const Text la = lowered(a);
  const Text lb = lowered(b);
  // Lengths are taken after lower-casing, so they belong to the texts compared. "cat" and "Cart"
  // have distance 1 and longer length 4, which gives 0.75.
  const std::size_t longer = std::max(la.size(), lb.size());
  if (longer == 0) return 1.0;
  const std::int64_t d = boundedEditDistance<char32_t>(std::span<const char32_t>(la), std::span<const char32_t>(lb));
  return 1.0 - static_cast<double>(d) / static_cast<double>(longer);
}

// Spacing inside a word still counts: "a  b " equals "a b", but "ab" does not.
bool isWhitespaceOnlyChange(TextView a, TextView b) { return wordsOf(a) == wordsOf(b); }

std::int64_t countWordTokens(TextView text) { return static_cast<std::int64_t>(wordsOf(text).size()); }

std::optional<std::int64_t> editDistanceBand(std::int64_t p, std::int64_t q) {
  // Two lengths of 1,024 give exactly the limit and use the full table. Two of 2,000 give
  // 4,000,000 cells, so the half-width is 1,048,576 / 4,001 = 262, and 525 diagonals over 2,000
  // rows come to about the limit again.
  if (p * q <= kMaxDistanceCells) return std::nullopt;
  return kMaxDistanceCells / (2 * std::max(p, q) + 1);
}

// Counts whole words, so "teh cat" to "the cat" costs 1 here and 2 in characterEditDistance(),
// which has no cheaper step for swapped letters. Spacing does not count here, but it does there.
std::int64_t wordEditDistance(TextView originalText, TextView editedText) {
  const std::vector<TextView> a = wordsOf(originalText);
  const std::vector<TextView> b = wordsOf(editedText);
  return boundedEditDistance<TextView>(std::span<const TextView>(a), std::span<const TextView>(b));
}

std::int64_t characterEditDistance(TextView originalText, TextView editedText) {
  return boundedEditDistance<char32_t>(std::span<const char32_t>(originalText.data(), originalText.size()),
                                       std::span<const char32_t>(editedText.data(), editedText.size()));
}

// The first matching test wins, so their order is part of the result. Equal texts count as casing,
// and two empty ones as insertion.
EditKind classifyEditKind(TextView originalText, TextView editedText) {
  const TextView original = trimSpace(originalText);
  const TextView edited = trimSpace(editedText);
  if (original.empty()) return EditKind::insertion;
  if (edited.empty()) return EditKind::deletion;
  if (lowered(original) == lowered(edited)) return EditKind::casing;
  if (onlyNonAlnum(original) && onlyNonAlnum(edited)) return EditKind::punctuation;
  // Tested before the digits, so a change with seven or more words on either side is a rewrite
  // even when its numbers differ.
  if (wordsOf(original).size() > 6 || wordsOf(edited).size() > 6) return EditKind::rewrite;
  // "5 pm" to "6 pm" is numeric, and so is "five" to "5", since no digits differ from "5". "10:30"
  // to "1030" keeps the digits 1030 and is a replacement.
  return digitsOf(original) == digitsOf(edited) ? EditKind::replacement : EditKind::numeric;
}

}  // namespace app
