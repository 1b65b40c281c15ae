#pragma once
// Casing of a commit from what precedes it: its first letter is
// upper-cased at sentence, line, label and list-item starts (never
// lower-cased: a drug name or a proper noun mid-sentence keeps its
// capital), line-start capitals lost by a turn merge come back, list items
// are tidied on every line, and unit abbreviations get their canonical
// casing back. The public ones also serve the turn-reconcile path. Pure;
// any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/records/models.h"

namespace corvane::postprocess {

// A line break comes before the first character that is not whitespace.
bool starts_with_line_break(std::u32string_view text);
// The first run of ASCII letters, after any other characters.
std::optional<std::u32string_view> leading_word(std::u32string_view text);
// The first letter upper-cased, skipping leading stops, closing brackets and
// list markers with their blanks; protected unit tokens ("mL", "pH"), TNM
// codes and texts whose first cased character is a digit stay as they are.
std::u32string capitalize_first_alpha(std::u32string_view text);

// `text` opens with a list marker (optional line feeds, "-", "•" or "N."
// or "N)", one blank) and a letter right after it ("1. Volume", not "1.5").
bool has_letter_after_list_marker(std::u32string_view text);
// The commit opens a list item: after the list prefix the engine attaches,
// after a marker ending `prev_text`, or with its own marker.
bool should_capitalize_after_list_marker(std::u32string_view prev_text, std::u32string_view final_text,
                                         std::u32string_view list_prefix);
// `curr` starts a sentence, a line or a labelled field after `prev`.
bool should_capitalize_first(std::u32string_view prev, std::u32string_view curr);

// The commit's first letter, given the tail as it reads after the commit's
// back-delete; nothing is recased in verbatim dictation or when the
// pre-inject hop owns the casing, and only line and list starts count at an
// ambiguous caret.
std::u32string apply_first_word_casing(const InjectCommit& commit, std::u32string_view prev_text,
                                       std::u32string_view final_text, bool no_auto_punctuation);
// A reconciled turn's first letter, with the text before the turn.
std::u32string capitalize_turn_start(std::u32string_view prev_text, std::u32string_view text);

// The leading word of every line after the first, in order.
std::vector<std::u32string> line_start_words(std::u32string_view text);
// A lower-case word opening a line of `text` (after its first) is
// capitalised when the same word opens some line of `reference` with a
// capital.
std::u32string restore_line_start_capitals(std::u32string_view text, std::u32string_view reference);
// On every line: "N, Label:" becomes "N. Label:" (only with
// `repair_comma_marker`), a marker keeps one blank, and the item's first
// letter is upper-cased unless it opens a protected unit token.
std::u32string polish_list_item_lines(std::u32string_view text, bool repair_comma_marker = true);
// Unit abbreviations as whole words in their canonical casing ("50 Mg" ->
// "50 mg"), the formatter's own step.
std::u32string fix_unit_casing(std::u32string_view text);

}  // namespace corvane::postprocess
