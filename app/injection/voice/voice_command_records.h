#pragma once
// What voice-command detection hands the injection side: the result of
// detecting a command in a piece of dictated text, the arguments of a
// parameterised command, and the matches of the phrase, parameterised and
// macro matchers. String forms print the length of dictated text, never the
// text; triggers are command names and print as they are.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/macro_records.h"
#include "app/store/records/record.h"

namespace app {

// The arguments of a parameterised command ("select A through B").
struct VoiceCommandArgsFields {
  // The spoken target phrase of a single-phrase command.
  std::optional<Text> text{};
  // The first and last phrase of a range command.
  std::optional<Text> start{};
  std::optional<Text> end{};
  // Where the caret stood before the commit's text was written.
  std::optional<std::int64_t> preInsertionCaretPosition{};
  std::optional<Text> replacementText{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD(VoiceCommandArgs, text, start, end, preInsertionCaretPosition, replacementText);

struct VoiceCommandDetectionFields {
  VoiceCommandResultType type = VoiceCommandResultType::none;
  std::optional<VoiceCommandError> error{};
  // The command or macro name.
  std::optional<Text> trigger{};
  std::optional<VoiceCommandAction> action{};
  std::optional<VoiceCommandArgs> parameters{};
  // What a replacement writes in place of the trigger.
  std::optional<Text> replacementText{};
  // The text on either side of the trigger; a `none` result that hands the
  // text back carries the whole text before.
  Text textBefore{};
  Text textAfter{};
  // A `none` result whose text is to be written as it is.
  bool handsTextBack = false;
  // Characters already typed by an earlier commit that belong to the
  // command, and their text.
  std::int64_t lookbackDeleteCount = 0;
  Text lookbackText{};
  // The command reached back into the previous commit.
  bool crossChunk = false;
  // The next chunk joins this one without a space.
  bool joinNext = false;
  // Detection itself already deleted the look-back characters (block
  // macros).
  bool lookbackDeleted = false;

  void appendOwnString(std::string& out) const;
};
APP_RECORD(VoiceCommandDetection, type, error, trigger, action, parameters, replacementText, textBefore, textAfter,
           handsTextBack, lookbackDeleteCount, lookbackText, crossChunk, joinNext, lookbackDeleted);

// The best parameterised command in a text.
struct ParameterizedCommandMatchFields {
  Text commandId{};
  VoiceCommandAction action = VoiceCommandAction::selectText;
  VoiceCommandArgs args{};
  Text textBefore{};
  Text textAfter{};
  // The match begins in the held prefix of the previous commit.
  bool straddlesHeldPrefix = false;

  void appendOwnString(std::string& out) const;
};
APP_RECORD(ParameterizedCommandMatch, commandId, action, args, textBefore, textAfter, straddlesHeldPrefix);

// A macro whose spoken trigger stands in a text.
struct MacroTriggerMatchFields {
  Macro macro{};
  Text textBefore{};
  Text textAfter{};
  // The trigger began in the previous commit; the characters of it that
  // commit typed, and their text followed by one space.
  bool crossChunk = false;
  std::int64_t lookbackConsumed = 0;
  std::optional<Text> lookbackText{};

  void appendOwnString(std::string& out) const;
};
APP_RECORD(MacroTriggerMatch, macro, textBefore, textAfter, crossChunk, lookbackConsumed, lookbackText);

// The string form of dictated text: "<length> chars" ("null" for none).
void appendCharCount(std::string& out, const Text& text);
void appendCharCount(std::string& out, const std::optional<Text>& text);

// What running one action gave: whether it succeeded and, when not, the
// warning for the user (the failure's message); and the line break it
// typed at the caret, when it typed one ("next line" at the end of the
// text, a newline action).
struct VoiceActionOutcomeFields {
  bool succeeded = false;
  std::optional<Text> warning{};
  std::optional<Text> typedBreak{};
};
APP_RECORD(VoiceActionOutcome, succeeded, warning, typedBreak);

}  // namespace app
