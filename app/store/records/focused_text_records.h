#pragma once
// Reads of the focused field through the native text channel, and the
// text-automation mode. The reads carry the field's text; their string
// forms show only its length. Neither read has value equality.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/ehr_enums.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/record.h"

namespace app {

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
