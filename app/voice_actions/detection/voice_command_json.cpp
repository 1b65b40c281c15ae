#include "app/voice_actions/detection/voice_command_json.h"

#include <string>

#include "base/json.h"

namespace app {
namespace {

base::Json textOrNull(const std::optional<Text>& text) {
  return text ? base::Json(toUtf8(*text)) : base::Json(nullptr);
}

}  // namespace

base::Json voiceCommandArgsJson(const VoiceCommandArgs& args) {
  base::Json out = base::Json::object();
  out["text"] = textOrNull(args->text);
  out["start"] = textOrNull(args->start);
  out["end"] = textOrNull(args->end);
  out["preInsertionCaretPosition"] = base::json_or_null(args->preInsertionCaretPosition);
  out["replacementText"] = textOrNull(args->replacementText);
  return out;
}

base::Json voiceCommandResultJson(const VoiceCommandDetection& detection) {
  base::Json out = base::Json::object();
  out["type"] = std::string(memberName(detection->type));
  out["commandName"] = textOrNull(detection->trigger);
  out["commandAction"] =
      detection->action ? base::Json(std::string(memberName(*detection->action))) : base::Json(nullptr);
  out["replacementText"] = textOrNull(detection->replacementText);
  out["commandArgs"] = detection->parameters ? voiceCommandArgsJson(*detection->parameters) : base::Json(nullptr);
  return out;
}

Outcome<VoiceCommandAction> voiceCommandActionNamed(std::string_view name) {
  if (const std::optional<VoiceCommandAction> action = memberByName<VoiceCommandAction>(name)) return *action;
  return makeFailure<ValidationFailure>("Unknown voice command action: \"" + std::string(name) + "\"");
}

Outcome<VoiceCommandArgs> voiceCommandArgsFromJson(const base::Json& json) {
  VoiceCommandArgsFields fields;
  if (json.is_null()) return VoiceCommandArgs(fields);
  if (!json.is_object()) return makeFailure<ValidationFailure>("commandArgs must be an object");
  const auto text = [&json](const char* key, std::optional<Text>& into) -> FailurePtr {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return nullptr;
    if (!found->is_string()) return makeFailure<ValidationFailure>(std::string("commandArgs.") + key + " must be a string");
    into = toText(found->get<std::string>());
    return nullptr;
  };
  for (const auto& [key, into] : {std::pair<const char*, std::optional<Text>*>{"text", &fields.text},
                                  {"start", &fields.start},
                                  {"end", &fields.end},
                                  {"replacementText", &fields.replacementText}}) {
    if (FailurePtr refused = text(key, *into)) return refused;
  }
  const auto caret = json.find("preInsertionCaretPosition");
  if (caret != json.end() && !caret->is_null()) {
    if (!caret->is_number_integer()) {
      return makeFailure<ValidationFailure>("commandArgs.preInsertionCaretPosition must be a number");
    }
    fields.preInsertionCaretPosition = caret->get<std::int64_t>();
  }
  return VoiceCommandArgs(fields);
}

}  // namespace app
