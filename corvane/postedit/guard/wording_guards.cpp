/*
 * Judges an edit by its wording alone, with no state kept between calls. The tests work at three
 * grains: runs of ASCII letters, white-space words, and single characters.
 * is_allowed_alpha_rewrite takes token lists of the kind extract_alpha_components yields and falls
 * back on char_ratio to compare two tokens that stand at the same position.
 */
#include "corvane/postedit/guard/wording_guards.h"

#include <algorithm>
#include <cstddef>

#include "base/matching_blocks.h"
#include "base/unicode.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

constexpr double kWholeListRatio = 0.7;
constexpr std::size_t kBroadRewriteMinWords = 7;

std::vector<std::u32string> lowered_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  for (const std::u32string_view word : split_words(text)) words.push_back(base::unicode::to_lower(word));
  return words;
}

}  // namespace

std::vector<std::u32string> extract_alpha_components(std::u32string_view text) {
  std::vector<std::u32string> tokens;
  for (const base::Match& run : alpha_token_pattern().find_all(text)) {
    std::u32string token(run.str());
    for (char32_t& c : token) c = ascii_lower(c);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool adds_new_alpha_tokens(std::u32string_view old_segment, std::u32string_view replacement_text) {
  // Only the number of runs counts: "cat" to "dog" is false, while "dont" to "don't" is true,
  // since the apostrophe splits one run into two.
  return extract_alpha_components(replacement_text).size() > extract_alpha_components(old_segment).size();
}

bool is_allowed_alpha_rewrite(const std::vector<std::u32string>& old_tokens,
                              const std::vector<std::u32string>& new_tokens) {
  if (old_tokens == new_tokens) return true;
  std::vector<std::u32string> old_lower;
  std::vector<std::u32string> new_lower;
  for (const auto& token : old_tokens) old_lower.push_back(base::unicode::to_lower(token));
  for (const auto& token : new_tokens) new_lower.push_back(base::unicode::to_lower(token));
  if (old_lower == new_lower) return true;
  const std::size_t old_count = old_tokens.size();
  const std::size_t new_count = new_tokens.size();
  // The counts are unsigned, so the greater-than test must come before the subtraction, which
  // would otherwise wrap round to a huge value.
  if (new_count > old_count && new_count - old_count <= static_cast<std::size_t>(MAX_ADDED_TOKENS)) return true;
  if (old_count > new_count && old_count - new_count <= static_cast<std::size_t>(MAX_REMOVED_TOKENS)) return true;
  if (old_count == new_count) {
    std::size_t diffs = 0;
    bool all_similar = true;
    for (std::size_t i = 0; i < old_count; ++i) {
      if (old_lower[i] == new_lower[i]) continue;
      ++diffs;
      if (char_ratio(old_lower[i], new_lower[i]) < SAFE_TOKEN_SIMILARITY_RATIO) all_similar = false;
    }
    if (diffs <= static_cast<std::size_t>(MAX_CHANGED_TOKENS_SAME_LENGTH) && all_similar) return true;
  }
  // Longer lists can still pass here: ten old tokens kept in order among fourteen new ones give 2
  // * 10 / 24, about 0.83.
  return base::match_ratio(old_lower, new_lower) >= kWholeListRatio;
}

bool is_broad_rewrite(std::u32string_view old_segment, std::u32string_view replacement_text, double min_similarity) {
  const std::vector<std::u32string> old_words = lowered_words(old_segment);
  if (old_words.size() < kBroadRewriteMinWords) return false;
  // An empty replacement shares no word with the old segment, so the ratio is 0 and deleting a
  // long segment counts as broad.
  return base::match_ratio(old_words, lowered_words(replacement_text)) < min_similarity;
}

bool contains_cr_or_lf(std::u32string_view text) {
  return text.find_first_of(U"\r\n") != std::u32string_view::npos;
}

std::u32string alnum_signature(std::u32string_view text) {
  std::u32string out;
  for (const char32_t c : text) {
    // Everything else is dropped, accented letters included: "Don't 2X" becomes "dont2x".
    if (is_ascii_letter(c) || is_ascii_digit(c)) out += ascii_lower(c);
  }
  return out;
}

double char_ratio(std::u32string_view a, std::u32string_view b) {
  return base::match_ratio(std::u32string(a), std::u32string(b));
}

}  // namespace corvane::guard
