#pragma once
// Whether what a read shows selected really is the placeholder navigation
// asked the field to select, whether a search by text may have landed on a
// neighbouring copy of a short marker, and whether a selection or caret
// touches a range. Pure and total: offsets out of range give false or are
// clamped; nothing reads the field.
#include <cstdint>
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/text.h"

namespace app {

// The selected text is one marker, behind at most a list number or bullet.
bool selectionIsPlaceholder(const FocusedSelectionInfo& selection);
// That marker, spanning 0 to its length.
std::optional<PlaceholderMatch> placeholderMatchForSelection(const FocusedSelectionInfo& selection);

// The marker a read's non-empty selection is: its native selected text, or
// else the selected text, behind at most a list marker; the selection's
// document offsets.
std::optional<PlaceholderMatch> placeholderMatchForRead(const FocusedTextInfo& info);

// A read without text built from a selection: the selected text (when not
// empty) as the native selected text, offsets 0, not windowed, precise.
FocusedTextInfo focusedTextFromSelection(const FocusedSelectionInfo& selection);

// A marker of at most 4 characters ("[]", "{{}}") that also stands within
// 20 characters of its expected start, where the selection is not: the
// search may have selected the wrong copy. Offsets index the text.
bool isAmbiguousPlaceholderToken(std::int64_t selectedStart, std::int64_t expectedStart, TextView token,
                                 TextView text);

// Whether the read's selection is the marker expected at the document
// range: exactly there with its text, or the native selected text is the
// marker and no nearer copy stands at the expected start, or the same text
// and length within 20 characters of it.
bool selectionMatchesPlaceholder(std::int64_t expectedStart, std::int64_t expectedEnd, TextView token,
                                 const FocusedTextInfo& info);

// The marker no longer stands at the document offset (or the offset lies
// outside the read).
bool isMarkerGone(const FocusedTextInfo& info, std::int64_t start, std::int64_t tokenLength, TextView token);

// The selection overlaps [start, end), or a collapsed caret lies in it,
// ends included.
bool selectionTouchesRange(const FocusedTextInfo& info, std::int64_t start, std::int64_t end);

}  // namespace app
