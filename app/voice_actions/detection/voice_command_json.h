#pragma once
// The JSON forms the local test-automation server speaks for voice
// commands: a detection result (type, commandName, commandAction,
// replacementText, commandArgs, in that order), the arguments of a
// parameterised command (text, start, end, preInsertionCaretPosition,
// replacementText; null when absent), and a request's action and
// arguments read back. An absent or blank phrase is kept as it came: the
// action then succeeds without touching the field.
#include <string_view>

#include "app/core/failures/failures.h"
#include "app/injection/voice/voice_command_records.h"
#include "base/json_fwd.h"

namespace app {

base::Json voiceCommandArgsJson(const VoiceCommandArgs& args);
base::Json voiceCommandResultJson(const VoiceCommandDetection& detection);

// The action of that member name; any other name is refused with
// "Unknown voice command action: \"<name>\"".
Outcome<VoiceCommandAction> voiceCommandActionNamed(std::string_view name);
// Each key may be absent or null; a present key of the wrong type is
// refused with "commandArgs.<key> must be a string" (a number for the
// caret position).
Outcome<VoiceCommandArgs> voiceCommandArgsFromJson(const base::Json& json);

}  // namespace app
