#pragma once
// Reads of the focused field through the native text channel, and the
// text-automation mode. The reads carry the field's text; their string
// forms show only its length. Neither read has value equality.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/enums/ehr_enums.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/record.h"

namespace app {

// A focus key as log lines and string forms carry it: every item as it is
// but the accessible name (its last, "|name:" item, up to 511 characters,
// which an EHR field may fill with a patient's name), which is given by its
// shape ("|name:‹12 chars›"). The key itself stays whole for comparisons.
std::string focusKeyForLog(TextView key);

// The selection of the focused field.
struct FocusedSelectionInfoFields {
  static constexpr bool kValueEquality = false;
  Text selectedText{};
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  bool textPattern = false;
  bool valuePattern = false;
  bool win32Edit = false;
  bool canSetSelection = false;
  bool canReplaceSelection = false;
  bool isTextField = false;
  bool browserTextPattern = false;

  // "FocusedSelectionInfo(selectedText: 5 chars, focusKey: ..., textPattern:
  // ..., ...)"; the window handle is not shown.
  void appendOwnString(std::string& out) const;
};
APP_RECORD(FocusedSelectionInfo, selectedText, focusKey, rootWindowHandle, textPattern, valuePattern, win32Edit,
           canSetSelection, canReplaceSelection, isTextField, browserTextPattern);

// The focused field's text as the native text channel reads it.
struct FocusedTextInfoFields {
  static constexpr bool kValueEquality = false;
  Text text{};
  std::int64_t caret = 0;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  Text focusKey{};
  std::optional<std::int64_t> rootWindowHandle{};
  bool textPattern = false;
  bool valuePattern = false;
  bool win32Edit = false;
  bool canSetSelection = false;
  bool canReplaceSelection = false;
  bool isTextField = false;
  std::optional<Text> nativeSelectedText{};
  // Only a window of the field's text was read.
  bool windowed = false;
  // Where that window starts in the field.
  std::int64_t textSliceStartOffset = 0;
  bool textWindowClippedStart = false;
  bool textWindowClippedEnd = false;
  bool preciseOffsets = true;
  bool browserTextPattern = false;

  // "FocusedTextInfo(text: 3 chars, caret: 3, selection: 1-3, focusKey: ...,
  // textPattern: ..., ..., windowed: false slice@0 preciseOffsets: true
  // browserTextPattern: false)".
  void appendOwnString(std::string& out) const;

  // Offsets of the read. A windowed read's text starts at a document offset
  // (the slice base) and its caret and selection are document offsets; a
  // long Win32 edit window clipped at its end hands over offsets that
  // already index the slice. The native channel may send offsets that are
  // negative, past the text or reversed: every conversion clamps to the
  // read text, so callers never index outside it. Offsets are code points.
  bool offsetsAreLocal() const;
  // The document offset of the read text's first character: 0 for a read
  // of the whole field or of local offsets.
  std::int64_t sliceBase() const;
  // A document offset as an index into the read text, in [0, text length].
  std::int64_t toLocalOffset(std::int64_t documentOffset) const;
  // An index into the read text (clamped to it) as a document offset.
  std::int64_t toDocumentOffset(std::int64_t localOffset) const;
  std::int64_t localSelectionStart() const { return toLocalOffset(selectionStart); }
  std::int64_t localSelectionEnd() const { return toLocalOffset(selectionEnd); }
  // Empty when the selection is collapsed, reversed or outside the read.
  Text selectedText() const;
  // The read text between two document offsets; empty unless start is
  // before end once both are clamped.
  Text textBetween(std::int64_t start, std::int64_t end) const;
  bool hasSelection() const { return selectionStart != selectionEnd; }
  // The read text before the selection start, or before the caret when
  // nothing is selected.
  Text textBeforeCaret() const;
  // The read text after the selection end, or after the caret when nothing
  // is selected.
  Text textAfterCaret() const;
  // "win32", "browser_textPattern", "textPattern", "valuePattern" or
  // "unknown": how the native side reaches the field.
  std::string_view surfaceKind() const;
};
APP_RECORD(FocusedTextInfo, text, caret, selectionStart, selectionEnd, focusKey, rootWindowHandle, textPattern,
           valuePattern, win32Edit, canSetSelection, canReplaceSelection, isTextField, nativeSelectedText, windowed,
           textSliceStartOffset, textWindowClippedStart, textWindowClippedEnd, preciseOffsets, browserTextPattern);

struct TextAutomationModeStateFields {
  TextAutomationMode mode = TextAutomationMode::local;
  CitrixConnectionState connectionState = CitrixConnectionState::disconnected;
  bool citrixAvailable = false;
  bool userDismissedPrompt = false;
  std::optional<CitrixConnectionInfo> connectionInfo{};
};
APP_RECORD(TextAutomationModeState, mode, connectionState, citrixAvailable, userDismissedPrompt, connectionInfo);

}  // namespace app
