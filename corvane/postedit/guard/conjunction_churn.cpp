/*
 * Compares word lists with and without their conjunctions to tell what an edit did to them. The
 * churn test needs equal lists once conjunctions are removed; the cleanup test needs the new list
 * to be the old one minus its first word, and then checks the text before the edit. That joined
 * text is also what the sentence-start casing test looks back through.
 */
#include "corvane/postedit/guard/conjunction_churn.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/wording_guards.h"

namespace corvane::guard {
namespace {

constexpr std::u32string_view kClauseEnds = U".;:";

bool is_conjunction(std::u32string_view word) {
  return std::find(LEADING_CONJUNCTIONS.begin(), LEADING_CONJUNCTIONS.end(), word) != LEADING_CONJUNCTIONS.end();
}

std::vector<std::u32string> without_conjunctions(std::vector<std::u32string> tokens) {
  std::erase_if(tokens, [](const std::u32string& token) { return is_conjunction(token); });
  return tokens;
}

}  // namespace

bool is_leading_conjunction(std::u32string_view text, std::int64_t alpha_idx) {
  // Also catches the -1 that first_letter_index returns for a text without letters.
  if (alpha_idx < 0 || alpha_idx >= static_cast<std::int64_t>(text.size())) return false;
  // The whole letter run is compared, so "Android" is not taken for "and".
  const std::optional<base::Match> word = alpha_token_pattern().match_at(text, static_cast<std::size_t>(alpha_idx));
  if (!word) return false;
  std::u32string run(word->str());
  for (char32_t& c : run) c = ascii_lower(c);
  return is_conjunction(run);
}

bool is_conjunction_only_churn(std::u32string_view old_text, std::u32string_view new_text) {
  const std::vector<std::u32string> old_tokens = extract_alpha_components(old_text);
  const std::vector<std::u32string> new_tokens = extract_alpha_components(new_text);
  if (old_tokens == new_tokens) return false;
  if (without_conjunctions(old_tokens) != without_conjunctions(new_tokens)) return false;
  // Sets ignore order and repeat counts. Swapping "and" for "or" changes the set, but dropping one
  // of two "and"s leaves it equal and gives false.
  return std::set(old_tokens.begin(), old_tokens.end()) != std::set(new_tokens.begin(), new_tokens.end());
}

std::u32string text_before_edit(std::u32string_view target_text, std::int64_t start,
                                std::u32string_view context_before) {
  std::u32string before(context_before);
  // A start of 0 or less adds nothing, and substr cuts a count beyond the target to its length.
  if (start > 0) before += target_text.substr(0, static_cast<std::size_t>(start));
  return before;
}

bool is_safe_leading_conjunction_cleanup(std::u32string_view old_segment, std::u32string_view replacement_text,
                                         std::u32string_view target_text, std::int64_t start,
                                         std::u32string_view context_before) {
  const std::vector<std::u32string> old_tokens = extract_alpha_components(old_segment);
  const std::vector<std::u32string> new_tokens = extract_alpha_components(replacement_text);
  // Two old words are the minimum, so that something remains once the conjunction is dropped.
  if (old_tokens.size() < 2 || new_tokens.empty()) return false;
  if (!is_conjunction(old_tokens.front()) || is_conjunction(new_tokens.front())) return false;
  // The four-iterator form compares lengths too, so a word added or lost at the end fails.
  if (!std::equal(old_tokens.begin() + 1, old_tokens.end(), new_tokens.begin(), new_tokens.end())) return false;
  // `before` is a view into this string, so it needs a name to outlive the call.
  const std::u32string whole = text_before_edit(target_text, start, context_before);
  const std::u32string_view before = base::unicode::rstrip(whole);
  return !before.empty() && kClauseEnds.find(before.back()) != std::u32string_view::npos;
}

}  // namespace corvane::guard
