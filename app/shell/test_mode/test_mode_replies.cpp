#include "app/shell/test_mode/test_mode_replies.h"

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
  out["nativeSelectedText"] = jsonOrNull(info.nativeSelectedText);
  return out;
}

base::Json scratchpadJson(const ScratchpadState& state, const Text& padText, bool overlayVisible) {
  base::Json out = base::Json::object();
  out["enabled"] = state->enabled;
  out["capturing"] = state->capturing;
  out["phase"] = std::string(memberName(state->phase));
  out["isOpen"] = state->phase == ScratchpadPhase::open || state->phase == ScratchpadPhase::flushing;
  out["isArmed"] = state->phase != ScratchpadPhase::idle;
  out["text"] = toUtf8(padText);
  out["lastError"] = jsonOrNull(state->lastError);
  out["anchor"] = jsonOrNull(state->anchor);
  out["overlayVisible"] = overlayVisible;
  return out;
}

}  // namespace app
