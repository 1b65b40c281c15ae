#pragma once
// What the spoken-trigger tests type with: an orchestrator that reports
// the Flow and assistant commands the real injection recognises.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dictation/dareduziv_session_controller.h"
#include "app/tests/dictation/fakes/field_fakes.h"

namespace app::test {

// Reports the Flow and assistant commands for the phrases of `commands`
// (as the real injection recognises them), a macro for `macroPhrase`, and
// otherwise types as the field fake does.
class CommandReportingOrchestrator final : public ForwardingOrchestrator {
 public:
  using ForwardingOrchestrator::ForwardingOrchestrator;
  std::vector<std::pair<Text, VoiceCommandAction>> commands;
  std::optional<Text> macroPhrase;

  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<SessionTurn> turn,
                                                List<std::int64_t> positions) override {
    InjectionResult typed = co_await typing_.processAndInject(text, boundaryKind, commitId, macros, turn, positions);
    if (!typed->success) co_return typed;
    InjectionResultFields fields = typed.fields();
    std::vector<ExecutedVoiceCommand> executed(fields.commandsExecuted.begin(), fields.commandsExecuted.end());
    for (const auto& [phrase, action] : commands) {
      if (text.find(phrase) != Text::npos) executed.push_back(ExecutedVoiceCommand({.trigger = phrase, .action = action}));
    }
    fields.commandsExecuted = List<ExecutedVoiceCommand>(std::move(executed));
    if (macroPhrase && text.find(*macroPhrase) != Text::npos) {
      fields.macroInserted = true;
      fields.replacements = List<TextReplacement>{TextReplacement({.original = *macroPhrase, .replacement = U"x"})};
    }
    co_return InjectionResult(std::move(fields));
  }
};

}  // namespace app::test
