/*
 * Follows what successive partials do to words, by comparing lists of normalised word keys.
 * StreamedWordStandings holds the streamed words, added by extend, and judge marks each as
 * confirmed or retracted against a partial. SupersededPartialWords compares each partial with the
 * one before it and remembers which words were replaced, and by what. Both ignore an empty or
 * collapsed partial, and both keep their state until reset.
 */
#include "corvane/turns/turn_word_standings.h"

#include <algorithm>
#include <unordered_set>

#include "base/matching_blocks.h"

namespace corvane {

bool is_collapsed_partial(std::size_t partial_words, std::size_t reference_words) {
  // The slack is added on the left because subtracting these unsigned counts could wrap.
  return partial_words + PARTIAL_COLLAPSE_SLACK_WORDS < reference_words;
}

std::u32string anchor_of(std::span<const std::u32string> words_norm, std::size_t index) {
  return index > 0 ? words_norm[index - 1] : std::u32string(TURN_OPENER_ANCHOR);
}

namespace {

std::vector<base::MatchingBlock> blocks_of(std::span<const std::u32string> a, std::span<const std::u32string> b) {
  return base::matching_blocks(std::vector<std::u32string>(a.begin(), a.end()),
                               std::vector<std::u32string>(b.begin(), b.end()));
}

}  // namespace

void StreamedWordStandings::reset() {
  words_norm_.clear();
  standings_.clear();
}

void StreamedWordStandings::extend(std::span<const std::u32string> words_norm,
                                   std::span<const std::u32string> dez_words_norm,
                                   const std::set<std::size_t>& exempt_offsets) {
  const std::unordered_set<std::u32string> transcript(dez_words_norm.begin(), dez_words_norm.end());
  for (std::size_t k = 0; k < words_norm.size(); ++k) {
    const std::u32string& key = words_norm[k];
    // Offsets count from the start of this call's words, not from the start of the turn. A key
    // missing from the transcript is exempt as well, since no partial could be expected to confirm
    // it.
    const bool exempt = key.empty() || exempt_offsets.contains(k) || !transcript.contains(key);
    // The two vectors grow together, so one index names a word and its standing in both.
    words_norm_.push_back(key);
    standings_.push_back(exempt ? WordStanding::EXEMPT : WordStanding::ELIGIBLE);
  }
}

std::vector<bool> StreamedWordStandings::matched_indices(std::span<const std::u32string> partial) const {
  const std::size_t n = words_norm_.size();
  // A partial that begins with all the streamed words matches them all, so the alignment can be
  // skipped.
  if (partial.size() >= n && std::equal(words_norm_.begin(), words_norm_.end(), partial.begin()))
    return std::vector<bool>(n, true);
  std::vector<bool> matched(n, false);
  for (const auto& block : blocks_of(words_norm_, partial))
    std::fill(matched.begin() + static_cast<std::ptrdiff_t>(block.a),
              matched.begin() + static_cast<std::ptrdiff_t>(block.a + block.size), true);
  return matched;
}

void StreamedWordStandings::judge(std::span<const std::u32string> dez_words_norm) {
  if (dez_words_norm.empty() || words_norm_.empty()) return;
  // A partial far shorter than the streamed words would retract most of them merely by being
  // short, so it passes no verdict.
  if (is_collapsed_partial(dez_words_norm.size(), words_norm_.size())) return;
  const std::vector<bool> matched = matched_indices(dez_words_norm);
  for (std::size_t i = 0; i < standings_.size(); ++i) {
    WordStanding& standing = standings_[i];
    // Confirmed is final, but retracted is not: a later partial that matches the word again
    // confirms it.
    if (standing == WordStanding::EXEMPT || standing == WordStanding::CONFIRMED) continue;
    standing = matched[i] ? WordStanding::CONFIRMED : WordStanding::RETRACTED;
  }
}

// Exempt words keep their place in the count, so these are positions among all streamed words.
std::set<std::int64_t> StreamedWordStandings::retracted_indices() const {
  std::set<std::int64_t> out;
  for (std::size_t i = 0; i < standings_.size(); ++i)
    if (standings_[i] == WordStanding::RETRACTED) out.insert(static_cast<std::int64_t>(i));
  return out;
}

void SupersededPartialWords::reset() {
  previous_norm_.clear();
  successor_by_word_.clear();
}

std::map<SupersededPartialWords::AnchoredWord, std::u32string> SupersededPartialWords::words_replaced_since_previous(
    std::span<const std::u32string> partial) const {
  std::map<AnchoredWord, std::u32string> out;
  // The edit opcodes between consecutive matching blocks: a gap on both
  // sides is a replacement; gaps on one side only (insertions, deletions)
  // leave no trace.
  std::vector<base::MatchingBlock> blocks = blocks_of(previous_norm_, partial);
  // This closing block makes a replacement after the last match visible. If the list already ends
  // in such a block, the second one finds no gap and adds nothing.
  blocks.push_back({previous_norm_.size(), partial.size(), 0});
  std::size_t i = 0;
  std::size_t j = 0;
  for (const auto& block : blocks) {
    // From "a b c d" to "a x d" the gap holds b and c on one side and x on the other. That records
    // b after a and c after b, both with the successor x, the first word of the replacement.
    if (i < block.a && j < block.b && !partial[j].empty()) {
      const std::u32string& successor = partial[j];
      for (std::size_t r = i; r < block.a; ++r) {
        if (previous_norm_[r].empty()) continue;
        out[{anchor_of(previous_norm_, r), previous_norm_[r]}] = successor;
      }
    }
    i = block.a + block.size;
    j = block.b + block.size;
  }
  return out;
}

void SupersededPartialWords::observe(std::span<const std::u32string> dez_words_norm) {
  if (dez_words_norm.empty()) return;
  // The previous partial is kept as well, so the next full one is compared with the last full one
  // and not with the fragment.
  if (is_collapsed_partial(dez_words_norm.size(), previous_norm_.size())) return;
  if (!previous_norm_.empty()) {
    // New replacements go in before the check below, so a pair that still stands somewhere in this
    // partial is dropped again at once.
    for (auto& [word, successor] : words_replaced_since_previous(dez_words_norm)) successor_by_word_[word] = successor;
    for (std::size_t i = 0; i < dez_words_norm.size(); ++i) {
      if (dez_words_norm[i].empty()) continue;
      const auto it = successor_by_word_.find({anchor_of(dez_words_norm, i), dez_words_norm[i]});
      if (it == successor_by_word_.end()) continue;
      // A word that returns after the same anchor is no longer superseded, unless its successor
      // directly follows. With b after a replaced by x, "a b c" clears the entry, while "a b x"
      // keeps it because old and new word stand side by side.
      if (i + 1 < dez_words_norm.size() && dez_words_norm[i + 1] == it->second) continue;
      successor_by_word_.erase(it);
    }
  }
  // The baseline moves last, since the comparison above needs the old one; the first partial does
  // nothing but set it.
  previous_norm_.assign(dez_words_norm.begin(), dez_words_norm.end());
}

std::set<SupersededPartialWord> SupersededPartialWords::superseded() const {
  std::set<SupersededPartialWord> out;
  for (const auto& [word, successor] : successor_by_word_) out.emplace(word.first, word.second, successor);
  return out;
}

}  // namespace corvane
