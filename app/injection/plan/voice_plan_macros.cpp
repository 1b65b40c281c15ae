#include "app/injection/plan/voice_plan_macros.h"

#include <string>

#include "app/core/logging/logging_service.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/voice/voice_command_port.h"
#include "app/injection/voice/voice_phrases.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TextInjectionOrchestrator";

bool isTrailingCut(char32_t c) { return isEcmaSpace(c) || c == U',' || c == U'.' || c == U';' || c == U':'; }

}  // namespace

QCoro::Task<std::optional<MacroBeforeAction>> VoicePlanMacros::macroBeforeAction(Text textBefore, List<Macro> macros,
                                                                                 Text actionTrigger) {
  std::size_t end = textBefore.size();
  while (end > 0 && isTrailingCut(textBefore[end - 1])) --end;
  Text spoken(trimSpace(TextView(textBefore).substr(0, end)));
  if (spoken.empty()) co_return std::nullopt;

  const VoiceCommandDetectOptions options{.syncSliceMode = false, .crossCommitContext = false};
  const VoiceCommandDetection detection = co_await voice_.detectCommand(std::move(spoken), std::move(macros), options);
  if (detection->type != VoiceCommandResultType::macro) co_return std::nullopt;

  rememberMacroCommandText(detection);
  recordCrossChunkDeletion(editLog_, detection);
  const Text remainder = isPunctuationOnly(detection->textAfter) ? Text() : Text(trimSpace(detection->textAfter));
  const Text name = detection->trigger.value_or(U"unknown");
  logging_.info("Macro \"" + toUtf8(name) + "\" inserted from the speech before \"" + toUtf8(actionTrigger) + "\"",
                kTag);
  co_return MacroBeforeAction{.name = name, .remainder = remainder};
}

void VoicePlanMacros::rememberMacroCommandText(const VoiceCommandDetection& detection) {
  const Text body = detection->replacementText.value_or(Text());
  if (body.empty() && detection->textBefore.empty()) return;
  editLog_.recordInsertedBlock(InsertedBlock{.lead = toUtf8(detection->textBefore), .body = toUtf8(body)});
}

}  // namespace app
