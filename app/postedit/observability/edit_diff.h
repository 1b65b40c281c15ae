#pragma once
// The text diff and the metrics of edit observation: two reads of a field
// become changed regions, and one changed region gets its kind, word counts
// and edit distances. Pure functions, bounded work (they run inside the
// controller's state updates on the UI thread). Offsets are code points of
// the module's UTF-32 text.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/store/enums/learning_enums.h"
#include "app/store/records/edit_observation_records.h"

namespace app {

// One token of the diff: a run of word characters (letters, marks, digits,
// underscore), a run of white space, or a run of anything else.
struct DiffToken {
  std::int64_t start = 0;
  std::int64_t end = 0;
  TextView value{};
  bool operator==(const DiffToken& other) const { return value == other.value; }
};

// The tokens cover the text without gaps; each views `text`, which must
// outlive them.
std::vector<DiffToken> tokenizeForDiff(TextView text);

// The changed regions from `before` to `after`, in text order; none when
// equal. Middles beyond 65,536 token pairs, and empty texts, take the
// character fallback.
std::vector<DetectedProviderEdit> diffObservedText(TextView before, TextView after);

// The one region between the common prefix and suffix, widened to whole
// words when the change touches one; none when the texts are equal.
std::optional<DetectedProviderEdit> characterFallbackRegion(TextView before, TextView after);

// A region that added sentences around the words it had is cut into the
// unchanged words' neighbours: one to three regions.
std::vector<DetectedProviderEdit> splitRegionAtSentences(const DetectedProviderEdit& region);

// 1 − distance / longer length over the lower-cased code points; 1 for two
// empty texts.
double textSimilarity(TextView a, TextView b);

// Equal once trimmed and with every white-space run made one space.
bool isWhitespaceOnlyChange(TextView a, TextView b);

// Parts of the trimmed text between white-space runs.
std::int64_t countWordTokens(TextView text);

// The edit distance of two sequences with unit costs; the full table (two
// rows) up to 1,048,576 cells, else a diagonal band that gives the exact
// distance when it fits in the band and the longer length when it does not.
template <class T>
std::int64_t boundedEditDistance(std::span<const T> a, std::span<const T> b);

std::int64_t wordEditDistance(TextView originalText, TextView editedText);
std::int64_t characterEditDistance(TextView originalText, TextView editedText);

EditKind classifyEditKind(TextView originalText, TextView editedText);

// The band half-width used for sequences of lengths p and q (after the common
// prefix and suffix are stripped); none when the full table is used.
std::optional<std::int64_t> editDistanceBand(std::int64_t p, std::int64_t q);

template <class T>
std::int64_t boundedEditDistance(std::span<const T> a, std::span<const T> b) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  a = a.subspan(prefix);
  b = b.subspan(prefix);
  std::size_t suffix = 0;
  while (suffix < a.size() && suffix < b.size() && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  a = a.first(a.size() - suffix);
  b = b.first(b.size() - suffix);
  const auto p = static_cast<std::int64_t>(a.size());
  const auto q = static_cast<std::int64_t>(b.size());
  if (p == 0) return q;
  if (q == 0) return p;
  const std::optional<std::int64_t> band = editDistanceBand(p, q);
  const std::int64_t k = band.value_or(std::max(p, q));
  if (band && std::abs(p - q) > k) return std::max(p, q);
  const std::int64_t outside = k + 1;
  std::vector<std::int64_t> prev(static_cast<std::size_t>(q + 1), outside);
  std::vector<std::int64_t> cur(static_cast<std::size_t>(q + 1), outside);
  for (std::int64_t j = 0; j <= std::min(q, k); ++j) prev[static_cast<std::size_t>(j)] = j;
  for (std::int64_t i = 1; i <= p; ++i) {
    const std::int64_t from = std::max<std::int64_t>(1, i - k);
    const std::int64_t to = std::min(q, i + k);
    // Only the band's edges are reset: the cells beyond them are never read.
    cur[static_cast<std::size_t>(from - 1)] = from == 1 && i <= k ? i : outside;
    if (to < q) cur[static_cast<std::size_t>(to + 1)] = outside;
    for (std::int64_t j = from; j <= to; ++j) {
      const auto uj = static_cast<std::size_t>(j);
      const std::int64_t substitution =
          prev[uj - 1] + (a[static_cast<std::size_t>(i - 1)] == b[uj - 1] ? 0 : 1);
      cur[uj] = std::min({substitution, prev[uj] + 1, cur[uj - 1] + 1, outside});
    }
    std::swap(prev, cur);
  }
  const std::int64_t distance = prev[static_cast<std::size_t>(q)];
  if (band && distance > k) return std::max(p, q);
  return distance;
}

}  // namespace app
