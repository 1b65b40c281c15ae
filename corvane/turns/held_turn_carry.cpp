/*
 * Shifts held words from one turn's transcripts to the next by matching or joining whole words.
 * Stripping is all or nothing and compares folded keys, while prepending copies the carried text
 * as written. An absent transcript stays absent in both directions. A token's two transcripts are
 * handled separately, so one may change while the other does not.
 */
#include "corvane/turns/held_turn_carry.h"

#include <cstdint>
#include <limits>

#include "base/unicode.h"
#include "corvane/text/text_folding.h"
#include "corvane/text/text_tokens.h"
#include "corvane/turns/turn_merge_rules.h"

namespace corvane {

std::vector<std::u32string> carry_comparison_keys(std::u32string_view text) {
  std::vector<std::u32string> keys;
  for (const auto& word : whitespace_words(text)) {
    std::u32string key = folded_letters(word);
    if (!key.empty()) keys.push_back(std::move(key));
  }
  return keys;
}

std::optional<std::u32string> strip_carried_tail(const std::optional<std::u32string>& text,
                                                 std::u32string_view carried_text) {
  if (!text) return std::nullopt;
  const auto carried = carry_comparison_keys(carried_text);
  if (carried.empty()) return text;
  const auto words = whitespace_words(*text);
  // Also keeps the unsigned subtraction below from wrapping round.
  if (words.size() < carried.size()) return text;
  // For "call Bob per select" with "per select" carried, four words less two keys put the tail at
  // 2, and "call Bob" is kept.
  const std::size_t tail_start = words.size() - carried.size();
  for (std::size_t i = 0; i < carried.size(); ++i) {
    if (folded_letters(words[tail_start + i]) != carried[i]) return text;
  }
  return turn_merge::joined_words(std::span(words).first(tail_start));
}

std::optional<std::u32string> prepend_carried_text(const std::optional<std::u32string>& text,
                                                   std::u32string_view carried_text) {
  if (!text) return std::nullopt;
  const std::u32string_view carried = base::unicode::strip(carried_text);
  if (carried.empty()) return text;
  std::u32string joined(carried);
  joined += U' ';
  joined += *text;
  return std::u32string(base::unicode::strip(joined));
}

SttToken held_turn_token(const SttToken& token, std::u32string_view carried_text, bool trim) {
  if (!trim) return token;
  SttToken out = token;
  out.turn_text = strip_carried_tail(token.turn_text, carried_text);
  out.streamed_turn_text = strip_carried_tail(token.streamed_turn_text, carried_text);
  return out;
}

SttToken next_turn_token(const SttToken& token, std::u32string_view carried_text) {
  const auto shift = static_cast<std::int64_t>(count_words(carried_text));
  SttToken out = token;
  out.turn_text = prepend_carried_text(token.turn_text, carried_text);
  out.streamed_turn_text = prepend_carried_text(token.streamed_turn_text, carried_text);
  // The copy still holds the unshifted positions, which would mix with the shifted ones. With "per
  // select" carried the shift is 2, so positions 0 and 3 become 2 and 5.
  out.retracted_streamed_word_indices.clear();
  for (const auto index : token.retracted_streamed_word_indices) {
    // A position that far out indexes no word; shifting it would overflow.
    if (index > std::numeric_limits<std::int64_t>::max() - shift) continue;
    out.retracted_streamed_word_indices.insert(index + shift);
  }
  return out;
}

}  // namespace corvane
