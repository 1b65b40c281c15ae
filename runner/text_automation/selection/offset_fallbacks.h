#pragma once
// Selections built from character offsets when a text search alone cannot
// place them: from the document's start, from the start of a window read
// around the caret, or near an anchor (a search hit, a short run of
// document text). Every one is read back before it counts.
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/selection/selection_surface.h"
#include "runner/text_automation/selection/verified_select.h"

namespace runner::text_automation {

// [start, end) counted from the document's start, selected and its
// endpoints read back (a caret may land one character off; a range that
// landed elsewhere counts only when it holds `expected`).
bool FastSelectOffsets(const SelectionCall& call, int start, int end, const char* label,
                       std::u32string_view expected);

// `expected` at a document offset, selected when the text there is it.
bool TrySelectNearby(const SelectionCall& call, int offset, std::u32string_view expected, const char* label,
                     int* attempts = nullptr);

// `expected` inside a search hit whose text is `found`: at its place in the
// hit, else up to 12 characters either side.
bool SelectAnchoredToFoundRange(const SelectionCall& call, TextRange found_range, std::u32string_view found,
                                std::u32string_view expected, const char* label);

// [start, start + length) of a window, when the host moves exactly that far.
std::optional<TextRange> BuildWindowLocalRange(const SelectionCall& call, TextRange window, int start, int length,
                                               const char* label);

// `expected` at a window-local hint, or up to `max_delta` characters either
// side of it.
bool SelectWindowLocalOffsets(const SelectionCall& call, TextRange window, int hint, std::u32string_view expected,
                              const SelectOptions& options, const char* label, int max_delta);

// A document offset as an offset inside the window, when it lies in it.
std::optional<int> DeriveWindowStartHint(const SelectionCall& call, TextRange window, int target_start,
                                         int window_text_length);

// The run `snippet` (found at `snippet_offset` of `document`) searched as the
// same occurrence in the field, the selection placed relative to it at
// `target_offset` with `selection_length`, and read back.
bool SelectViaSnippetFindText(const SelectionCall& call, std::u32string_view document, int snippet_offset,
                              std::u32string_view snippet, int target_offset, int selection_length,
                              std::u32string_view expected, const char* label);

}  // namespace runner::text_automation
