#pragma once
// Finding a macro blank in a field read from an EHR target: a curly field
// ("{{", any text without "}", "}}") or a bracket field ("[", any text
// without "[" or "]", "]"). A field may span lines. The search runs on the
// read text; the match comes back in document offsets.
#include <cstdint>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"

namespace app {

// The next blank at or after the caret (forward) or the last one ending at
// or before it (backward), wrapping round to the first or last blank; none
// for an empty text or a text without blanks. Blanks sort by their start,
// so of "[{{a}}]" the bracket field comes first (unlike the macro markers'
// scan, which keeps a bracket inside braces to the braces and lets a
// bracket field hold "[").
std::optional<PlaceholderMatch> findPlaceholder(const FocusedTextInfo& info, bool forward);

// The read with the blank selected: caret and selection start at its start,
// selection end at its end, its text as the selected text.
FocusedTextInfo withPlaceholderSelected(const FocusedTextInfo& info, const PlaceholderMatch& match);

}  // namespace app
