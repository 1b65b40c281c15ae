#include "app/store/records/focused_text_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(FocusedSelectionInfo);
APP_RECORD_INSTANCE(FocusedTextInfo);
APP_RECORD_INSTANCE(TextAutomationModeState);

namespace {

void appendFlag(std::string& out, std::string_view label, bool value) {
  out += label;
  appendValue(out, value);
}

// The capability flags both reads show, in their order.
template <class Read>
void appendCapabilities(std::string& out, const Read& read) {
  appendFlag(out, ", textPattern: ", read.textPattern);
  appendFlag(out, ", valuePattern: ", read.valuePattern);
  appendFlag(out, ", win32Edit: ", read.win32Edit);
  appendFlag(out, ", canSetSelection: ", read.canSetSelection);
  appendFlag(out, ", canReplaceSelection: ", read.canReplaceSelection);
  appendFlag(out, ", isTextField: ", read.isTextField);
}

}  // namespace

void FocusedSelectionInfoFields::appendOwnString(std::string& out) const {
  out += "FocusedSelectionInfo(selectedText: ";
  out += std::to_string(selectedText.size());
  out += " chars, focusKey: ";
  appendValue(out, focusKey);
  appendCapabilities(out, *this);
  appendFlag(out, ", browserTextPattern: ", browserTextPattern);
  out += ')';
}

void FocusedTextInfoFields::appendOwnString(std::string& out) const {
  out += "FocusedTextInfo(text: ";
  out += std::to_string(text.size());
  out += " chars, caret: ";
  appendValue(out, caret);
  out += ", selection: ";
  appendValue(out, selectionStart);
  out += '-';
  appendValue(out, selectionEnd);
  out += ", focusKey: ";
  appendValue(out, focusKey);
  appendCapabilities(out, *this);
  appendFlag(out, ", windowed: ", windowed);
  out += " slice@";
  appendValue(out, textSliceStartOffset);
  appendFlag(out, " preciseOffsets: ", preciseOffsets);
  appendFlag(out, " browserTextPattern: ", browserTextPattern);
  out += ')';
}

}  // namespace app
