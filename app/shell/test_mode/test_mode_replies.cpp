/*
 * Builds the JSON that test routes send back, from app records and from services looked up at the
 * time of the call. The dictation reply is the composite one: it embeds the undo and scratchpad
 * objects built by the other functions, then adds the overlay. Services may be missing
 * independently of each other, and their keys stay in the reply with null or resting values.
 */
#include "app/shell/test_mode/test_mode_replies.h"

#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/session_edit_modes.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/shell/test_mode/test_mode_services.h"
#include "app/store/records/json_out.h"

namespace app {

base::Json focusedFieldJson(const std::optional<FocusedTextInfo>& read) {
  base::Json out = base::Json::object();
  if (!read) {
    out["focused"] = false;
    return out;
  }
  const FocusedTextInfoFields& info = read->fields();
  // The native side may hand offsets outside the text or reversed; a test
  // reads them as positions in fieldText.
  const auto clamp = [&](std::int64_t offset) { return (*read)->toDocumentOffset((*read)->toLocalOffset(offset)); };
  out["focused"] = true;
  out["fieldText"] = toUtf8(info.text);
  out["caret"] = clamp(info.caret);
  out["selStart"] = clamp(info.selectionStart);
  out["selEnd"] = clamp(info.selectionEnd);
  out["focusKey"] = toUtf8(info.focusKey);
  out["isTextField"] = info.isTextField;
  out["supportsTextPattern"] = info.textPattern;
  out["supportsValuePattern"] = info.valuePattern;
  out["supportsWin32Edit"] = info.win32Edit;
  out["canSetSelection"] = info.canSetSelection;
  out["canReplaceSelection"] = info.canReplaceSelection;
  out["surfaceLabel"] = std::string((*read)->surfaceKind());
  out["selectedText"] = toUtf8((*read)->selectedText());
  // Separate from `selectedText`, which is asked of the record: this is the field the read itself
  // carried, null when it had none.
  out["nativeSelectedText"] = jsonOrNull(info.nativeSelectedText);
  return out;
}

base::Json scratchpadJson(const ScratchpadState& state, const Text& padText, bool overlayVisible) {
  base::Json out = base::Json::object();
  out["enabled"] = state->enabled;
  out["capturing"] = state->capturing;
  out["phase"] = std::string(memberName(state->phase));
  // A flushing pad still counts as open. Armed covers every phase but idle, so an open pad is
  // reported as armed too.
  out["isOpen"] = state->phase == ScratchpadPhase::open || state->phase == ScratchpadPhase::flushing;
  out["isArmed"] = state->phase != ScratchpadPhase::idle;
  // The text comes in as an argument because the dictation reply takes it from the pad's buffer,
  // not from the scratchpad state.
  out["text"] = toUtf8(padText);
  out["lastError"] = jsonOrNull(state->lastError);
  out["anchor"] = jsonOrNull(state->anchor);
  out["overlayVisible"] = overlayVisible;
  return out;
}

base::Json flowUndoJson(const std::optional<FlowUndoInfo>& undo) {
  // Gives JSON null, not an empty object, so a reader can tell "nothing to undo" from a record.
  if (!undo) return nullptr;
  base::Json out = base::Json::object();
  out["start"] = (*undo)->start;
  out["previousText"] = toUtf8((*undo)->previousText);
  out["afterText"] = toUtf8((*undo)->afterText);
  return out;
}

base::Json contextualEditUndoJson(const std::optional<ContextualEditUndo>& undo) {
  if (!undo) return nullptr;
  base::Json out = base::Json::object();
  out["start"] = (*undo)->start;
  out["previousText"] = toUtf8((*undo)->previousText);
  out["afterText"] = toUtf8((*undo)->appliedText);
  // The length counts elements of `Text`, not bytes of the UTF-8 sent in `afterText`. With start 5
  // and applied text "héy" the end is 8, although that text takes four bytes in UTF-8.
  out["undoSelectionEnd"] = (*undo)->start + static_cast<std::int64_t>((*undo)->appliedText.size());
  return out;
}

base::Json dareduzivStateJson(TestModeServices& services) {
  base::Json out = base::Json::object();
  DareduzivSessionController* controller = services.dictation();
  // Fills the same five keys as the branch below, so the reply keeps its shape; the null status is
  // what marks the missing controller.
  if (controller == nullptr) {
    out["status"] = nullptr;
    out["isRecordingUiActive"] = false;
    out["committedText"] = "";
    out["commitCount"] = 0;
    out["error"] = nullptr;
  } else {
    const DareduzivState& state = controller->state();
    out["status"] = std::string(memberName(state.status));
    // Connecting counts as well, so this turns true before the session is active.
    out["isRecordingUiActive"] =
        state.status == DareduzivStatus::connecting || state.status == DareduzivStatus::active;
    out["committedText"] = state.transcript.get();
    out["commitCount"] = state.commitCount;
    out["error"] = state.errorMessage ? base::Json(*state.errorMessage) : base::Json(nullptr);
  }
  // Looked up apart from the controller: undo records can be reported even when the status above
  // is null.
  const DareduzivEditModes* modes = services.editModes();
  out["flowUndo"] = modes != nullptr ? flowUndoJson(modes->lastFlowFill()) : base::Json(nullptr);
  out["contextualEditUndo"] =
      modes != nullptr ? contextualEditUndoJson(modes->lastContextualEdit()) : base::Json(nullptr);
  // The two sessions are tested in order, so "flow" is reported if both are set. Without a
  // controller or an armed session the mode stays null.
  base::Json mode = nullptr;
  if (controller != nullptr && controller->flowSession()) {
    mode = "flow";
  } else if (controller != nullptr && controller->contextualEditSession()) {
    mode = "contextual_edit";
  }
  out["dareduzivMode"] = std::move(mode);
  if (ScratchpadController* pad = services.scratchpad()) {
    // The pad and its buffer are separate lookups. A pad without a buffer is still reported, with
    // empty text.
    const PadBuffer* buffer = services.padBuffer();
    out["scratchpad"] =
        scratchpadJson(pad->state(), buffer != nullptr ? buffer->text() : Text{}, services.overlayVisible());
  } else {
    out["scratchpad"] = nullptr;
  }
  // Read once, so that `flowState` and `isFlowActive` below describe the same moment.
  const FlowOverlayState flow = services.overlayFlowState();
  base::Json overlay = base::Json::object();
  overlay["isVisible"] = services.overlayVisible();
  overlay["flowState"] = std::string(memberName(flow));
  overlay["isFlowActive"] = flow != FlowOverlayState::inactive;
  out["overlay"] = std::move(overlay);
  return out;
}

}  // namespace app
