#pragma once
// The safety gates an edit passes between span resolution and the seam
// repairs, in their fixed order: protected spans, an unchanged replacement,
// the editable fence, white-space no-ops, punctuation and conjunction churn
// under the sealed profile, new words near a fresh right edge, doubled
// words, broad rewrites, line structure and command output, delimiters in
// fresh text, list markers, section labels, "status post", word
// boundaries, sentence-start casing, pronouns, numbers, units and command
// text. A gate drops the edit (with its log line), lets it pass, or (at a
// sentence start) capitalises its replacement.
#include <string>
#include <vector>

#include "corvane/postedit/guard/guard_call.h"

namespace corvane::guard {

// False when a gate drops the edit (with its log line, if the gate writes
// one). A gate may change `edit.replacement_text` and let the edit pass.
bool pass_safety_gates(const GuardCall& call, EditUnderReview& edit);

// Numeric components as the log lines print them, each by its shape (the
// numbers are the dictation's): [‹1 char›, ‹3 chars›].
std::string numeric_list_text(const std::vector<std::u32string>& components);

}  // namespace corvane::guard
