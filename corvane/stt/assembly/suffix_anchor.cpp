/*
 * Finds where already emitted words end inside a newer transcript and returns the raw words after
 * that point. The three cutting functions first bring both sides to comparison form, search there,
 * then slice the raw candidate by the index found. This works because norm_words gives exactly one
 * output word per input word. The functions differ in where the match may lie: anywhere in the
 * candidate, only at its start, or in blocks at its start that come from any place in the emitted
 * words.
 */
#include "corvane/stt/assembly/suffix_anchor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode.h"

namespace corvane::assembly {

namespace {

bool is_compare_strip(char32_t c) {
  switch (c) {
    case U'.': case U',': case U'!': case U'?': case U';':
    case U':': case U'"': case U'\'': case U')': case U'(':
      return true;
    default:
      return false;
  }
}

// The lookup is by exact match, so the word must already be lower-cased and free of edge
// punctuation. An empty view means that no alias exists.
std::u32string_view unit_alias(std::u32string_view word) {
  static const std::array<std::pair<std::u32string_view, std::u32string_view>, 10> kAliases = {{
      {U"milligram", U"mg"}, {U"milligrams", U"mg"},
      {U"microgram", U"mcg"}, {U"micrograms", U"mcg"},
      {U"milliliter", U"ml"}, {U"milliliters", U"ml"}, {U"millilitre", U"ml"}, {U"millilitres", U"ml"},
      {U"kilogram", U"kg"}, {U"kilograms", U"kg"},
  }};
  for (const auto& [spelled, abbrev] : kAliases)
    if (spelled == word) return abbrev;
  return {};
}

// The four-iterator form of std::equal also compares lengths, so runs of different size are
// unequal rather than read past their end.
bool same_words(std::span<const std::u32string> a, std::span<const std::u32string> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

// "Milligrams," is lowered to "milligrams,", loses the comma and then matches the alias "mg". A
// word made only of edge punctuation becomes empty, and two such words compare equal.
std::u32string norm_word(std::u32string_view word) {
  word = base::unicode::strip(word);
  bool ascii = true;
  for (const char32_t c : word) ascii = ascii && c < 0x80;
  // Only words with a non-ASCII character go through the Unicode lower-casing; the others are
  // lowered in place below.
  std::u32string lowered = ascii ? std::u32string(word) : base::unicode::to_lower(word);
  if (ascii) {
    for (char32_t& c : lowered)
      if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  }
  std::size_t start = 0;
  std::size_t end = lowered.size();
  while (start < end && is_compare_strip(lowered[start])) ++start;
  while (end > start && is_compare_strip(lowered[end - 1])) --end;
  const std::u32string_view core(lowered.data() + start, end - start);
  if (const auto alias = unit_alias(core); !alias.empty()) return std::u32string(alias);
  return std::u32string(core);
}

Words norm_words(std::span<const std::u32string> words) {
  Words out;
  out.reserve(words.size());
  for (const auto& word : words) out.push_back(norm_word(word));
  return out;
}

std::optional<Words> emit_after_overlap(std::span<const std::u32string> recent,
                                        std::span<const std::u32string> candidate, std::size_t min_anchor,
                                        std::size_t max_anchor) {
  if (recent.empty()) return Words(candidate.begin(), candidate.end());
  // A minimum of at least 1 also ends the outer loop: with 0, the unsigned len would wrap round
  // after reaching zero.
  min_anchor = std::max<std::size_t>(min_anchor, 1);
  max_anchor = std::max<std::size_t>(max_anchor, 1);
  const Words cn = norm_words(candidate);
  const Words rn = norm_words(recent.last(std::min(recent.size(), max_anchor)));
  const std::span<const std::u32string> rs(rn);
  // The longest anchor is tried first, and j is the end of the window in the candidate, moving
  // from right to left. With recent "take two tablets" and candidate "please take two tablets
  // daily", len 3 fails at j = 5, matches at j = 4 and leaves "daily". If either side has fewer
  // words than min_anchor, the loop does not run and the result is none.
  for (std::size_t len = std::min(rn.size(), cn.size()); len >= min_anchor; --len) {
    const auto anchor = rs.last(len);
    for (std::size_t j = cn.size(); j >= len; --j) {
      if (same_words(std::span<const std::u32string>(cn).subspan(j - len, len), anchor))
        return Words(candidate.begin() + static_cast<std::ptrdiff_t>(j), candidate.end());
    }
  }
  return std::nullopt;
}

Words strip_leading_overlap(std::span<const std::u32string> candidate, std::span<const std::u32string> recent,
                            std::size_t min_k) {
  if (recent.empty() || candidate.empty()) return Words(candidate.begin(), candidate.end());
  min_k = std::max<std::size_t>(min_k, 1);
  const Words cn = norm_words(candidate);
  const Words rn = norm_words(recent);
  // Recent "a b c" and candidate "b c d" fail at k = 3 and match at k = 2, which leaves "d". If no
  // length matches, the candidate comes back whole, so a caller cannot tell that from a missing
  // overlap.
  for (std::size_t k = std::min(rn.size(), cn.size()); k >= min_k; --k) {
    if (same_words(std::span<const std::u32string>(rn).last(k), std::span<const std::u32string>(cn).first(k)))
      return Words(candidate.begin() + static_cast<std::ptrdiff_t>(k), candidate.end());
  }
  return Words(candidate.begin(), candidate.end());
}

Words strip_restated_lead(std::span<const std::u32string> candidate, std::span<const std::u32string> recent,
                          std::size_t min_block) {
  if (recent.empty()) return Words(candidate.begin(), candidate.end());
  min_block = std::max<std::size_t>(min_block, 1);
  const Words cn = norm_words(candidate);
  const Words rn = norm_words(recent);
  std::size_t s = 0;
  // Each pass looks for the longest run of recent words that equals the words from s on, then
  // jumps over it. The blocks need not follow each other in recent. With min_block 4, a lead of 5
  // restated words followed by 3 more restated ones moves s to 5 and stops there, keeping those 3.
  while (s < cn.size()) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < rn.size(); ++i) {
      std::size_t k = 0;
      while (s + k < cn.size() && i + k < rn.size() && cn[s + k] == rn[i + k]) ++k;
      best = std::max(best, k);
    }
    // Since min_block is at least 1, a pass without a match ends the loop instead of repeating
    // with the same s.
    if (best < min_block) break;
    s += best;
  }
  return Words(candidate.begin() + static_cast<std::ptrdiff_t>(s), candidate.end());
}

}  // namespace corvane::assembly
