#pragma once
// The JSON forms the local test-automation server speaks for voice
// commands: a detection result (type, commandName, commandAction,
// replacementText, commandArgs, in that order) and the arguments of a
// parameterised command (text, start, end, preInsertionCaretPosition,
// replacementText; null when absent).
#include "app/injection/voice/voice_command_records.h"
#include "base/json_fwd.h"

namespace app {

base::Json voiceCommandArgsJson(const VoiceCommandArgs& args);
base::Json voiceCommandResultJson(const VoiceCommandDetection& detection);

}  // namespace app
