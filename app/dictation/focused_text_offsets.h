#pragma once
// Offsets of a focused-field read. A read may hold only a window of the
// field: its text then starts at a document offset (the slice base) and the
// caret and selection are document offsets. The native channel may hand
// over offsets that are negative, past the text or a selection that ends
// before it starts; every conversion here clamps to the read text, so
// callers never index outside it.
#include <cstdint>

#include "app/store/records/focused_text_records.h"

namespace app {

// The document offset of the read text's first character: 0 for a read of
// the whole field.
std::int64_t sliceBase(const FocusedTextInfo& info);

// A document offset as an index into the read text, in [0, text length].
std::int64_t toLocalOffset(const FocusedTextInfo& info, std::int64_t documentOffset);

// An index into the read text (clamped to it) as a document offset.
std::int64_t toDocumentOffset(const FocusedTextInfo& info, std::int64_t localOffset);

// The read text between two document offsets; empty unless start is before
// end once both are clamped.
Text textBetween(const FocusedTextInfo& info, std::int64_t start, std::int64_t end);

// The selected text: empty when the selection is collapsed, reversed or
// outside the read.
Text selectedText(const FocusedTextInfo& info);

}  // namespace app
