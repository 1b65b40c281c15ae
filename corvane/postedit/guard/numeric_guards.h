#pragma once
// The numbers of an edit: its digit runs, the marks that join them, and the
// two harmless forms a numeric change may take (a grade rewritten as a Roman
// numeral, a rewrite inside one compact token). Pure; digit runs may be of
// any script and any length.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::guard {

// Every maximal run of decimal digits, leading zeros kept, left to right.
std::vector<std::u32string> extract_numeric_components(std::u32string_view text);

// The run's digits by value with its leading zeros dropped ("0" for a run
// of zeros): two runs have the same value when these are equal.
std::u32string digit_value_text(std::u32string_view digits);

// The single characters other than white space that stand directly between
// two digit runs, each with the index of the run before it: "3.5" has '.'
// after run 0, "1 2" has none.
struct NumericJoin {
  std::size_t run = 0;
  char32_t mark = 0;
  bool operator==(const NumericJoin&) const = default;
};
std::vector<NumericJoin> numeric_joins(std::u32string_view text);

// The numbers the edit removes are all explained by upper-case Roman
// numerals of the new text (1 to 6, one numeral each), and it adds no
// number of its own.
bool is_roman_numeral_conversion(std::u32string_view new_text, const std::vector<std::u32string>& old_nums,
                                 const std::vector<std::u32string>& new_nums);

// Each text is one compact token ([A-Za-z0-9/_-], at most 32 characters)
// and both hold the same digits by value, in the same order, however they
// are grouped into runs ("L45" and "L4-5"; leading zeros of a run aside).
bool is_same_token_numeric_normalization(std::u32string_view old_text, std::u32string_view new_text);

// Trimmed, with every inner white-space run one space.
std::u32string normalize_inline_text(std::u32string_view text);

// The edit deletes the one-to-four-letter word after the number ending the
// old text and changes nothing else but punctuation and spacing.
bool drops_trailing_numeric_alpha_fragment(std::u32string_view old_text, std::u32string_view new_text);

}  // namespace corvane::guard
