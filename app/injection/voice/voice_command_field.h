#pragma once
// What voice commands need of the focused text field: a read of the whole
// field, typing at the caret, a caret move, a selection, typing over it and
// a key press (a Windows virtual-key code).
// The text-automation repository gives these; each call is a fresh task
// that reports a refused or failed call as a failure (a write the editor did
// not confirm as a `TextWriteUnverifiedFailure`), never by throwing.
// Offsets are document offsets in characters.
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class VoiceCommandField {
 public:
  virtual ~VoiceCommandField() = default;

  // The whole focused field; none when no field answered.
  virtual QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> getFocusedTextInfo() = 0;
  virtual QCoro::Task<Outcome<Unit>> insertText(Text text) = 0;
  virtual QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t position) = 0;
  // Selects [start, end); with an expected text, only when that text stands
  // there.
  virtual QCoro::Task<Outcome<Unit>> setSelection(std::int64_t start, std::int64_t end,
                                                  std::optional<Text> expectedText) = 0;
  virtual QCoro::Task<Outcome<Unit>> replaceSelection(Text text) = 0;
  virtual QCoro::Task<Outcome<Unit>> simulateKeyPress(int vkCode) = 0;
};

}  // namespace app
