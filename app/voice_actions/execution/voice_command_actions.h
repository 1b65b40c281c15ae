#pragma once
// What the callers of voice-command actions (the commit road, the handheld
// microphone's buttons, the test-mode server) run them through: one action
// with its arguments becomes a deferred task. Building the task edits
// nothing; running it performs the edit and yields success or a failure.
// UI thread only.
#include <optional>

#include "app/core/failures/api_runner.h"
#include "app/injection/voice/voice_command_records.h"
#include "app/store/enums/voice_command_enums.h"

namespace app {

using ActionTask = DeferredTask<Unit>;

class VoiceCommandActions {
 public:
  virtual ~VoiceCommandActions() = default;
  // A missing `args` counts as every argument absent.
  virtual ActionTask execute(VoiceCommandAction action, std::optional<VoiceCommandArgs> args = std::nullopt) = 0;
  // The word the last successful "delete last word" removed, once.
  virtual std::optional<Text> takeLastRemovedDictatedWord() = 0;
  // The line break the last action typed at the caret, once: "next line"
  // at the end of the text, a newline action.
  virtual std::optional<Text> takeTypedBreak() = 0;
};

}  // namespace app
