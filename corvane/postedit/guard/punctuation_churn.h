#pragma once
// Punctuation changes a model makes to text that needs no repair (a final
// mark swapped, commas restyled, spacing changed), and the punctuation
// changes that are repairs: a heading's period made a colon, a list's
// comma/semicolon restyle, a comma dropped before a bracket. Pure.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::guard {

// The runs of ASCII letters and digits: case kept, and lower-cased.
std::vector<std::u32string> alnum_components(std::u32string_view text);
std::vector<std::u32string> alnum_tokens_lower(std::u32string_view text);

// White space of any kind (line breaks too) around a slash between word
// characters removed; the accepted spans' own slash rule spares line breaks.
std::u32string normalize_slash_white_space(std::u32string_view text);

// The same ASCII letters and digits, cut into other runs.
bool is_intraword_join_change(std::u32string_view old_text, std::u32string_view new_text);

// At most six words, no , ; ( ), and its first cased character upper-case.
bool looks_like_short_heading(std::u32string_view segment);

// A short heading's final period becomes a colon.
bool is_heading_punctuation_repair(std::u32string_view old_text, std::u32string_view new_text);

// Punctuation or spacing changes only, with as many sentence ends as before.
bool is_punctuation_only_edit(std::u32string_view old_text, std::u32string_view new_text);

// Two commas, a comma and a semicolon, or a bulleted line.
bool is_dense_list_segment(std::u32string_view text);

// A punctuation-only restyle of a list-shaped span whose words stay put.
bool is_safe_list_clause_punctuation_restyle(std::u32string_view old_text, std::u32string_view new_text);

// The form two texts share when one only drops a comma before a bracket or
// a hyphen between two words.
std::u32string normalize_safe_punctuation_reduction(std::u32string_view text);

// A punctuation-only edit with fewer marks that only drops safe ones.
bool is_safe_local_punctuation_reduction(std::u32string_view old_text, std::u32string_view new_text);

// The edit changes only the run of . , ; : ! ? at the end.
bool is_terminal_punctuation_churn(std::u32string_view old_text, std::u32string_view new_text);

}  // namespace corvane::guard
