#pragma once
// The layout of a note as the guard protects it: line breaks, paragraph
// breaks, section labels ("History:") and paired brackets and quotation
// marks. Line breaks here are line feeds and carriage returns. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::guard {

// As many line-break characters as before, and a small word change.
bool is_safe_cross_line_edit(std::u32string_view old_text, std::u32string_view new_text);

// The edit brings a line feed into a segment that had none, within four
// characters of a paragraph break ("\n\n").
bool introduces_newline_near_paragraph_break(std::u32string_view old_segment, std::u32string_view replacement_text,
                                             std::u32string_view target_text, std::int64_t start, std::int64_t end);

// Trimmed and without its list marker: a short capitalised heading of at
// most twelve words ending in a colon.
bool looks_like_section_label_line(std::u32string_view line);

// Both end in a colon and differ only in white space, case and a run of
// periods or commas before it, and the new text is a section label.
bool is_section_label_colon_spacing_repair(std::u32string_view old_text, std::u32string_view new_text);

// An apostrophe with a letter or number on both sides.
bool is_likely_apostrophe(std::u32string_view text, std::size_t idx);

// Open brackets, stray closings and open quotation marks, counted.
std::int64_t delimiter_unbalanced_score(std::u32string_view text);

// Nothing, or "unbalanced_delimiter_deferral" (the old text was already
// unbalanced) or "delimiter_integrity_block" (the edit unbalances it).
std::optional<std::string_view> delimiter_integrity_block_reason(std::u32string_view old_text,
                                                                 std::u32string_view new_text);

}  // namespace corvane::guard
