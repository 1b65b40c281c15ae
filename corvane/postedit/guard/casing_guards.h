#pragma once
// The casing questions of an edit: whether it lowercases a sentence start,
// the capital that restores it, and the smaller casing tests of the
// punctuation and line-structure guards. A letter is a character of
// general category L*; case mappings are Unicode's full ones. Pure.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::guard {

// The edit lowercases the first letter of a sentence (after . ! or ?,
// looking past blanks and one line break) without turning the mark before
// it into a comma or semicolon, and is no parenthetical or conjunction
// opening.
bool is_unsafe_sentence_start_decapitalization(std::u32string_view old_segment, std::u32string_view replacement_text,
                                               std::u32string_view target_text, std::int64_t start,
                                               std::u32string_view context_before);

// The text with its first letter upper-cased (ß becomes SS).
std::u32string capitalize_first_alpha(std::u32string_view text);

// Only white space and opening marks before the letter at `alpha_idx`, and
// a ) or ] somewhere after it.
bool is_leading_parenthetical_qualifier(std::u32string_view text, std::int64_t alpha_idx);

// The first cased character is upper-case.
bool starts_with_uppercase_alpha(std::u32string_view text);

// The texts differ, and only in letter case.
bool is_capitalization_only_change(std::u32string_view old_text, std::u32string_view new_text);

// The ASCII letters of both are the same letters, in another case.
bool has_alpha_case_change(std::u32string_view old_text, std::u32string_view new_text);

// The ASCII letters of the text, case kept.
std::u32string alpha_signature(std::u32string_view text);

// The index of the first letter, or -1.
std::int64_t first_letter_index(std::u32string_view text);

}  // namespace corvane::guard
