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

}  // namespace app
