#pragma once
// Edits whose only change lies in the conjunctions "and", "or" and "but",
// and the one such edit that is a cleanup: a leading conjunction dropped
// after a clause end. Pure.
#include <cstdint>
#include <string_view>

namespace corvane::guard {

// The run of ASCII letters at `alpha_idx` is, lower-cased, a conjunction.
bool is_leading_conjunction(std::u32string_view text, std::int64_t alpha_idx);

// The words differ, but only by a conjunction added, dropped or swapped.
bool is_conjunction_only_churn(std::u32string_view old_text, std::u32string_view new_text);

// The edit drops the leading conjunction of two or more words, keeps the
// rest of the words, and the text before it ends in . ; or :.
bool is_safe_leading_conjunction_cleanup(std::u32string_view old_segment, std::u32string_view replacement_text,
                                         std::u32string_view target_text, std::int64_t start,
                                         std::u32string_view context_before);

// What precedes an edit at `start`: the context before the target, then
// the target up to `start`.
std::u32string text_before_edit(std::u32string_view target_text, std::int64_t start,
                                std::u32string_view context_before);

}  // namespace corvane::guard
