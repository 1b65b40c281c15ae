#pragma once
// Questions about the words of an edit: its alphabetic tokens, whether the
// replacement holds more of them, whether a token change is small enough,
// and whether most of a longer span is rewritten. Pure functions.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::guard {

// The runs of ASCII letters, lower-cased, in order.
std::vector<std::u32string> extract_alpha_components(std::u32string_view text);

// The replacement holds more runs of ASCII letters than the old segment.
bool adds_new_alpha_tokens(std::u32string_view old_segment, std::u32string_view replacement_text);

// A change of one token list into another small enough to accept: equal
// (any case), one to three tokens added, one or two removed, at most two
// positions changed to a similar token, or a list similarity of 0.7.
bool is_allowed_alpha_rewrite(const std::vector<std::u32string>& old_tokens,
                              const std::vector<std::u32string>& new_tokens);

// An old segment of seven or more white-space words whose words the
// replacement keeps less than `min_similarity` of (sequence-matcher ratio).
bool is_broad_rewrite(std::u32string_view old_segment, std::u32string_view replacement_text,
                      double min_similarity = 0.5);

// A line feed or a carriage return anywhere in the text.
bool contains_cr_or_lf(std::u32string_view text);

// The ASCII letters and digits, in order, lower-cased.
std::u32string alnum_signature(std::u32string_view text);

// The sequence-matcher ratio of two texts, character by character.
double char_ratio(std::u32string_view a, std::u32string_view b);

}  // namespace corvane::guard
