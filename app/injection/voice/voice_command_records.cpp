#include "app/injection/voice/voice_command_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(VoiceCommandArgs);
APP_RECORD_INSTANCE(VoiceCommandDetection);
APP_RECORD_INSTANCE(ParameterizedCommandMatch);
APP_RECORD_INSTANCE(MacroTriggerMatch);
APP_RECORD_INSTANCE(VoiceActionOutcome);

void appendCharCount(std::string& out, const Text& text) {
  out += std::to_string(text.size());
  out += " chars";
}

void appendCharCount(std::string& out, const std::optional<Text>& text) {
  if (text) {
    appendCharCount(out, *text);
  } else {
    out += "null";
  }
}

void VoiceCommandArgsFields::appendOwnString(std::string& out) const {
  out += "VoiceCommandArgs(text: ";
  appendCharCount(out, text);
  out += ", start: ";
  appendCharCount(out, start);
  out += ", end: ";
  appendCharCount(out, end);
  out += ", preInsertionCaretPosition: ";
  appendValue(out, preInsertionCaretPosition);
  out += ", replacementText: ";
  appendCharCount(out, replacementText);
  out += ')';
}

void VoiceCommandDetectionFields::appendOwnString(std::string& out) const {
  out += "VoiceCommandDetection(type: ";
  appendValue(out, type);
  out += ", error: ";
  appendValue(out, error);
  out += ", trigger: ";
  appendValue(out, trigger);
  out += ", action: ";
  appendValue(out, action);
  out += ", parameters: ";
  appendValue(out, parameters);
  out += ", replacementText: ";
  appendCharCount(out, replacementText);
  out += ", textBefore: ";
  appendCharCount(out, textBefore);
  out += ", textAfter: ";
  appendCharCount(out, textAfter);
  out += ", handsTextBack: ";
  appendValue(out, handsTextBack);
  out += ", lookbackDeleteCount: ";
  appendValue(out, lookbackDeleteCount);
  out += ", lookbackText: ";
  appendCharCount(out, lookbackText);
  out += ", crossChunk: ";
  appendValue(out, crossChunk);
  out += ", joinNext: ";
  appendValue(out, joinNext);
  out += ", lookbackDeleted: ";
  appendValue(out, lookbackDeleted);
  out += ')';
}

void ParameterizedCommandMatchFields::appendOwnString(std::string& out) const {
  out += "ParameterizedCommandMatch(commandId: ";
  appendValue(out, commandId);
  out += ", action: ";
  appendValue(out, action);
  out += ", args: ";
  appendValue(out, args);
  out += ", textBefore: ";
  appendCharCount(out, textBefore);
  out += ", textAfter: ";
  appendCharCount(out, textAfter);
  out += ", straddlesHeldPrefix: ";
  appendValue(out, straddlesHeldPrefix);
  out += ')';
}

void MacroTriggerMatchFields::appendOwnString(std::string& out) const {
  out += "MacroTriggerMatch(macro: ";
  appendValue(out, macro->id);
  out += ", textBefore: ";
  appendCharCount(out, textBefore);
  out += ", textAfter: ";
  appendCharCount(out, textAfter);
  out += ", crossChunk: ";
  out += crossChunk ? "true" : "false";
  out += ", lookbackConsumed: ";
  out += std::to_string(lookbackConsumed);
  out += ", lookbackText: ";
  appendCharCount(out, lookbackText);
  out += ')';
}

}  // namespace app
