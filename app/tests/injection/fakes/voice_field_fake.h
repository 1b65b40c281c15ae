#pragma once
// The field calls of voice commands over the shared fake field: reads of
// the whole field (or, when a window is set, of that many characters round
// the caret), typing, caret moves and selections. A test makes a call
// refuse (false from the native side) or report an unconfirmed write, the
// read find no field, or the text change as a selection is asked for;
// every call lands in the field's list of calls.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/injection/voice/voice_command_field.h"
#include "app/tests/dictation/fakes/field_fakes.h"

namespace app::test {

class FakeVoiceField final : public VoiceCommandField {
 public:
  explicit FakeVoiceField(FakeField& field) : field_(field) {}

  QCoro::Task<Outcome<std::optional<FocusedTextInfo>>> getFocusedTextInfo() override;
  QCoro::Task<Outcome<Unit>> insertText(Text text) override;
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t position) override;
  QCoro::Task<Outcome<Unit>> setSelection(std::int64_t start, std::int64_t end,
                                          std::optional<Text> expectedText) override;
  QCoro::Task<Outcome<Unit>> replaceSelection(Text text) override;
  // Recorded as "key <code>"; the field is not changed.
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int vkCode) override;

  // The read finds no field.
  bool noField = false;
  // Reads give this many characters on either side of the caret.
  std::optional<std::int64_t> window;
  // Calls by name ("insertText", "setSelection", ...) that the native side
  // refuses, and those whose write it does not confirm (the write lands).
  std::set<std::string> refused;
  std::set<std::string> unverified;
  // Runs as a selection is asked for, before the field looks at it.
  std::function<void(FakeField&)> beforeSelection;

 private:
  // The scripted failure of the call; null for none.
  FailurePtr scripted(const std::string& call) const;
  // Types over the selection, as both writes do.
  Outcome<Unit> type(const std::string& call, const Text& text);

  FakeField& field_;
};

}  // namespace app::test
