#pragma once
// The seam repairs of an edit that passed every safety gate: punctuation
// put after white space, spacing artefacts, words repeated from before the
// span, characters, a word or a phrase repeated from after it, doubled
// punctuation and a double space at the right edge. Each repair logs what it
// changed; an edit the repairs turn into its own old text is dropped.
#include "corvane/postedit/guard/guard_call.h"

namespace corvane::guard {

// Repairs `edit.replacement_text` in place. False when the edit is dropped.
// Overlaps after the span are looked for only up to the first line break
// after it: the first word of the next line (a heading, a list item) is no
// repeat of the model's words, and trimming it from the replacement would
// delete a dictated word. A repair that would rejoin the replacement's words
// with single spaces is skipped when that would lose a line break: the
// structure gates have already passed the edit with its line breaks, and
// flattening them here would change the note's lines behind their back.
bool repair_replacement(const GuardCall& call, EditUnderReview& edit);

}  // namespace corvane::guard
