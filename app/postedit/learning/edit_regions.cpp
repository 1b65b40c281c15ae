#include "app/postedit/learning/edit_regions.h"

#include <algorithm>

#include "base/unicode.h"

namespace app {

namespace {

struct WordToken {
  std::size_t start = 0;
  std::size_t end = 0;
};

std::vector<WordToken> wordTokens(TextView text, std::size_t from, std::size_t to) {
  std::vector<WordToken> out;
  std::size_t i = from;
  while (i < to) {
    if (!isLearningWordChar(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < to && isLearningWordChar(text[i])) ++i;
    out.push_back({start, i});
  }
  return out;
}

struct Hunk {
  std::size_t oldFrom, oldTo, newFrom, newTo;
};

// Longest-common-subsequence hunks over the token texts; on a tie the old
// token is taken first, so that a replacement reads as deletion then
// insertion within one hunk.
std::vector<Hunk> tokenHunks(TextView oldText, const std::vector<WordToken>& oldTokens, TextView newText,
                             const std::vector<WordToken>& newTokens) {
  const std::size_t n = oldTokens.size();
  const std::size_t m = newTokens.size();
  auto same = [&](std::size_t i, std::size_t j) {
    return oldText.substr(oldTokens[i].start, oldTokens[i].end - oldTokens[i].start) ==
           newText.substr(newTokens[j].start, newTokens[j].end - newTokens[j].start);
  };
  std::vector<std::size_t> table((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return table[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) = same(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<Hunk> hunks;
  bool open = false;
  Hunk current{};
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && same(i, j)) {
      if (open) {
        current.oldTo = i;
        current.newTo = j;
        hunks.push_back(current);
        open = false;
      }
      ++i;
      ++j;
      continue;
    }
    if (!open) {
      current = {i, i, j, j};
      open = true;
    }
    if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
      ++i;
    } else {
      ++j;
    }
  }
  if (open) {
    current.oldTo = n;
    current.newTo = m;
    hunks.push_back(current);
  }
  return hunks;
}

}  // namespace

bool isLearningWordChar(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'\'' ||
         c == U'-';
}

std::vector<TextView> whitespaceWords(TextView text) {
  std::vector<TextView> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && base::unicode::is_whitespace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !base::unicode::is_whitespace(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

Text normalizedLearningText(TextView text) { return base::unicode::to_lower(base::unicode::strip(text)); }

Text candidateKey(TextView originalSpan, TextView editedSpan) {
  Text key = normalizedLearningText(originalSpan);
  key += U'\0';
  key += normalizedLearningText(editedSpan);
  return key;
}

std::vector<ExtractedEditRegion> extractEditRegions(TextView oldText, TextView newText) {
  if (oldText == newText) return {};
  const std::size_t a = oldText.size();
  const std::size_t d = newText.size();
  const std::size_t shorter = std::min(a, d);
  std::size_t p = 0;
  while (p < shorter && oldText[p] == newText[p]) ++p;
  std::size_t q = 0;
  while (p + q < shorter && oldText[a - 1 - q] == newText[d - 1 - q]) ++q;
  if (std::max(a - p - q, d - p - q) > kMaxChangedStretch) return {};

  auto widen = [](TextView text, std::size_t start, std::size_t end) {
    while (start > 0 && isLearningWordChar(text[start - 1])) --start;
    while (end < text.size() && isLearningWordChar(text[end])) ++end;
    return std::pair{start, end};
  };
  const auto [oldStart, oldEnd] = widen(oldText, p, a - q);
  const auto [newStart, newEnd] = widen(newText, p, d - q);
  if (base::unicode::strip(oldText.substr(oldStart, oldEnd - oldStart)) ==
      base::unicode::strip(newText.substr(newStart, newEnd - newStart))) {
    return {};
  }
  const auto oldTokens = wordTokens(oldText, oldStart, oldEnd);
  const auto newTokens = wordTokens(newText, newStart, newEnd);
  if (oldTokens.size() > kMaxTokensPerSide || newTokens.size() > kMaxTokensPerSide) return {};
  const auto hunks = tokenHunks(oldText, oldTokens, newText, newTokens);
  if (hunks.empty() || hunks.size() > kMaxHunks) return {};

  std::vector<ExtractedEditRegion> regions;
  for (const Hunk& hunk : hunks) {
    if (hunk.oldFrom == hunk.oldTo || hunk.newFrom == hunk.newTo) continue;
    const std::size_t baselineStart = oldTokens[hunk.oldFrom].start;
    const std::size_t baselineEnd = oldTokens[hunk.oldTo - 1].end;
    const std::size_t currentStart = newTokens[hunk.newFrom].start;
    const std::size_t currentEnd = newTokens[hunk.newTo - 1].end;
    Text original(base::unicode::strip(oldText.substr(baselineStart, baselineEnd - baselineStart)));
    Text edited(base::unicode::strip(newText.substr(currentStart, currentEnd - currentStart)));
    if (original.empty() || edited.empty() || original == edited) continue;
    if (std::max(original.size(), edited.size()) > kMaxSpanLength) continue;
    regions.push_back(ExtractedEditRegion(ExtractedEditRegionFields{std::move(original), std::move(edited),
                                          static_cast<std::int64_t>(baselineStart),
                                          static_cast<std::int64_t>(baselineEnd),
                                          static_cast<std::int64_t>(currentStart),
                                          static_cast<std::int64_t>(currentEnd)}));
  }
  return regions;
}

Text contextWindow(TextView text, std::size_t currentStart, std::size_t currentEnd) {
  const std::size_t length = text.size();
  if (length <= kContextLength) return Text(text);
  const std::size_t changed = currentEnd - currentStart;
  const std::size_t pad = changed >= kContextLength ? 0 : (kContextLength - changed) / 2;
  std::size_t start = currentStart > pad ? currentStart - pad : 0;
  std::size_t end = std::min(length, currentEnd + pad);
  if (end - start < kContextLength) {
    if (start == 0) {
      end = std::min(length, kContextLength);
    } else if (end == length) {
      start = length > kContextLength ? length - kContextLength : 0;
    }
  }
  return Text(text.substr(start, end - start));
}

}  // namespace app
