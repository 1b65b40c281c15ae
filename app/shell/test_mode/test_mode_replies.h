#pragma once
// Reply objects that several test-automation routes share.
#include <optional>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/scratchpad_records.h"
#include "base/json.h"

namespace app {

// One read of the focused field: {"focused": false} alone when the read
// gave no field; else the text, caret, selection, focus key and
// capability flags. Offsets are clamped to the read text.
base::Json focusedFieldJson(const std::optional<FocusedTextInfo>& read);

// The scratchpad: its state's flags and phase, the pad's text and whether
// the overlay is shown.
base::Json scratchpadJson(const ScratchpadState& state, const Text& padText, bool overlayVisible);

}  // namespace app
