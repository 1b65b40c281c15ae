#pragma once
// Reply objects that several test-automation routes share.
#include <optional>

#include "app/store/records/contextual_edit_records.h"
#include "app/store/records/flow_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/scratchpad_records.h"
#include "base/json.h"

namespace app {

class TestModeServices;

// One read of the focused field: {"focused": false} alone when the read
// gave no field; else the text, caret, selection, focus key and
// capability flags. Offsets are clamped to the read text.
base::Json focusedFieldJson(const std::optional<FocusedTextInfo>& read);

// The scratchpad: its state's flags and phase, the pad's text and whether
// the overlay is shown.
base::Json scratchpadJson(const ScratchpadState& state, const Text& padText, bool overlayVisible);

// An undo record of a Flow fill: {"start", "previousText", "afterText"};
// of a contextual edit also "undoSelectionEnd" (start + the written
// text's length). Null without one.
base::Json flowUndoJson(const std::optional<FlowUndoInfo>& undo);
base::Json contextualEditUndoJson(const std::optional<ContextualEditUndo>& undo);

// The dictation as a test reads it: status, committed text and count,
// error, the newest Flow and contextual-edit undo records, the armed edit
// mode ("flow", "contextual_edit" or null), the scratchpad and the
// overlay's visibility and flow state. Status null
// while there is no dictation.
base::Json dareduzivStateJson(TestModeServices& services);

}  // namespace app
