#pragma once
// Seam repairs of a model's replacement and the tests for a repeated mark or
// word. A repair returns the repaired replacement, or nothing when no repair
// applies (the caller keeps what it had). Pure: no state, no log lines.
// Spans are half-open code-point ranges with 0 <= start <= end <= the
// target's length; the entry checks that before any repair runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::guard {

struct DuplicatePunctuationInput {
  std::u32string_view target_text = {};
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::u32string_view replacement_text = {};
  // The document text after the target, read when the span reaches its end.
  std::u32string_view context_after = {};
};

// Punctuation the replacement repeats across either edge of the span (a
// mark of . , ; : ! ? equal to the character just outside), a doubled
// leading mark, and runs of spaces; possibly the empty text.
std::optional<std::u32string> fix_duplicate_punctuation(const DuplicatePunctuationInput& input);

// The replacement without its leading words (at most two) that repeat the
// last words of `context_before`, compared lower-cased; nothing when none
// repeat, or nothing would be left.
std::optional<std::u32string> strip_boundary_word_duplication(std::u32string_view context_before,
                                                              std::u32string_view replacement_text);

// `new_text` without spaces and tabs before , . ; : ! ? (the first of a run
// that follows a line break stays) and, unless `old_text` has one itself,
// with every inner run of two or more spaces and tabs made one space.
std::u32string normalize_spacing_artifacts(std::u32string_view old_text, std::u32string_view new_text);

// A mark of . , ; : ! ? repeated with only white space between, or two
// neighbouring words with the same base.
bool introduces_duplicate_boundary_artifact(std::u32string_view text);

// Two consecutive ASCII tokens (a word, or two joined by one hyphen) whose
// bases (up to the hyphen, lower-cased) are equal, with no digit and no
// letter between them.
bool has_adjacent_token_duplication(std::u32string_view text);

// `new_text` holds such a repetition and `old_text` holds none.
bool introduces_adjacent_token_duplication(std::u32string_view old_text, std::u32string_view new_text);

// The texts differ, and are equal once trimmed with white-space runs
// collapsed to one space.
bool is_whitespace_normalized_noop(std::u32string_view old_text, std::u32string_view new_text);

}  // namespace corvane::guard
