#include "corvane/postedit/guard/numeric_guards.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/wording_guards.h"

namespace corvane::guard {
namespace {

constexpr std::size_t kMaxCompactTokenChars = 32;
constexpr std::u32string_view kTrailingMarks = U".,;:!?-";

bool is_compact_token_char(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == U'/' || c == U'_' || c == U'-';
}

// The token's digits by value, run after run: how they are grouped does not
// show.
std::u32string digit_sequence(std::u32string_view text) {
  std::u32string digits;
  for (const std::u32string& run : extract_numeric_components(text)) digits += digit_value_text(run);
  return digits;
}

}  // namespace

std::vector<std::u32string> extract_numeric_components(std::u32string_view text) {
  std::vector<std::u32string> runs;
  for (const base::Match& run : numeric_component_pattern().find_all(text)) runs.emplace_back(run.str());
  return runs;
}

std::u32string digit_value_text(std::u32string_view digits) {
  std::u32string value;
  for (const char32_t c : digits) {
    const int digit = base::unicode::decimal_digit_value(c);
    if (digit < 0) continue;
    if (digit == 0 && value.empty()) continue;
    value += static_cast<char32_t>(U'0' + digit);
  }
  return value.empty() ? U"0" : value;
}

std::vector<NumericJoin> numeric_joins(std::u32string_view text) {
  std::vector<NumericJoin> joins;
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!base::unicode::is_decimal_digit(text[i])) {
      ++i;
      continue;
    }
    while (i < text.size() && base::unicode::is_decimal_digit(text[i])) ++i;
    // White space parts two numbers; it joins nothing.
    if (i + 1 < text.size() && !base::unicode::is_decimal_digit(text[i]) &&
        !base::unicode::is_whitespace(text[i]) && base::unicode::is_decimal_digit(text[i + 1])) {
      joins.push_back({run, text[i]});
    }
    ++run;
  }
  return joins;
}

bool is_roman_numeral_conversion(std::u32string_view new_text, const std::vector<std::u32string>& old_nums,
                                 const std::vector<std::u32string>& new_nums) {
  std::vector<std::u32string> missing = old_nums;
  for (const std::u32string& number : new_nums) {
    const auto it = std::find(missing.begin(), missing.end(), number);
    // A number the replacement brings in is no conversion of an old one.
    if (it == missing.end()) return false;
    missing.erase(it);
  }
  if (missing.empty()) return false;
  std::vector<std::u32string> numerals;
  roman_numeral_pattern().for_each(new_text, [&](const base::Match& m) { numerals.emplace_back(m.str(1)); });
  if (numerals.empty()) return false;
  for (const std::u32string& number : missing) {
    const auto entry = std::find_if(ARABIC_TO_ROMAN.begin(), ARABIC_TO_ROMAN.end(),
                                    [&](const ArabicRoman& pair) { return pair.arabic == number; });
    if (entry == ARABIC_TO_ROMAN.end()) return false;
    const auto numeral = std::find(numerals.begin(), numerals.end(), entry->roman);
    if (numeral == numerals.end()) return false;
    numerals.erase(numeral);
  }
  return true;
}

bool is_same_token_numeric_normalization(std::u32string_view old_text, std::u32string_view new_text) {
  if (contains_cr_or_lf(old_text) || contains_cr_or_lf(new_text)) return false;
  const std::u32string_view old_token = base::unicode::strip(old_text);
  const std::u32string_view new_token = base::unicode::strip(new_text);
  const auto compact = [](std::u32string_view token) {
    return !token.empty() && token.size() <= kMaxCompactTokenChars &&
           std::all_of(token.begin(), token.end(), is_compact_token_char);
  };
  if (!compact(old_token) || !compact(new_token)) return false;
  // The token's shape may change, and with it how its digits are grouped
  // ("L45" as "L4-5"); the digits themselves may not.
  return digit_sequence(old_token) == digit_sequence(new_token);
}

std::u32string normalize_inline_text(std::u32string_view text) {
  return collapse_whitespace(base::unicode::strip(text));
}

bool drops_trailing_numeric_alpha_fragment(std::u32string_view old_text, std::u32string_view new_text) {
  if (contains_cr_or_lf(old_text) || contains_cr_or_lf(new_text)) return false;
  const std::u32string old_norm = normalize_inline_text(old_text);
  const std::u32string new_norm = normalize_inline_text(new_text);
  if (old_norm.empty() || new_norm.empty()) return false;
  const auto match = trailing_short_alpha_after_number_pattern().search(old_norm);
  if (!match) return false;
  const std::u32string_view number = match->str(1);
  const std::vector<std::u32string> old_alpha = extract_alpha_components(old_norm);
  const std::vector<std::u32string> new_alpha = extract_alpha_components(new_norm);
  if (old_alpha.size() != new_alpha.size() + 1 ||
      !std::equal(new_alpha.begin(), new_alpha.end(), old_alpha.begin())) {
    return false;
  }
  if (extract_numeric_components(old_norm) != extract_numeric_components(new_norm)) return false;
  // The new text ends with that number, then only marks.
  const std::size_t last_kept = new_norm.find_last_not_of(kTrailingMarks);
  const std::u32string_view body =
      std::u32string_view(new_norm).substr(0, last_kept == std::u32string::npos ? 0 : last_kept + 1);
  return body.size() >= number.size() && body.substr(body.size() - number.size()) == number;
}

}  // namespace corvane::guard
