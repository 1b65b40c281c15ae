#include "app/tests/injection/orchestrator/orchestrator_rig.h"

#include <utility>
#include <variant>

#include "app/injection/automation/text_errors.h"

namespace app::test {

QCoro::Task<InjectionResult> RecordingPlanExecution::executePlan(InjectionPlan plan, Text commitId,
                                                                 std::optional<FocusedTextInfo> focus,
                                                                 bool preplanLastWasNewline) {
  calls.push_back(Call{"plan", plan, std::move(focus), preplanLastWasNewline});
  commitId.clear();
  co_return co_await write(plan);
}

QCoro::Task<FastPathWrite> RecordingPlanExecution::injectTextOnlyFastPath(InjectionPlan plan,
                                                                          std::optional<FocusedTextInfo> read,
                                                                          Text commitId, bool preplanLastWasNewline) {
  calls.push_back(Call{"fast", plan, std::move(read), preplanLastWasNewline});
  commitId.clear();
  InjectionResult result = co_await write(plan);
  co_return FastPathWrite{.writtenText = result->injectedText, .deletedCount = 0, .result = result};
}

QCoro::Task<InjectionResult> RecordingPlanExecution::write(const InjectionPlan& plan) {
  Text written;
  std::vector<ExecutedVoiceCommand> commands;
  std::size_t textSegments = 0;
  for (const InjectionSegment& segment : plan->segments) {
    Text piece;
    if (const auto* text = std::get_if<TextSegment>(&segment)) piece = (*text)->text;
    if (const auto* deferred = std::get_if<DeferredTextSegment>(&segment)) piece = (*deferred)->text;
    if (const auto* mark = std::get_if<PunctuationSegment>(&segment)) {
      piece = (*mark)->replacement;
      commands.push_back(ExecutedVoiceCommand(
          {.trigger = (*mark)->trigger, .action = VoiceCommandAction::insertPunctuation, .succeeded = true}));
    }
    if (const auto* action = std::get_if<ActionSegment>(&segment)) {
      commands.push_back(ExecutedVoiceCommand(
          {.trigger = toText(memberName((*action)->action)), .action = (*action)->action, .succeeded = true}));
      continue;
    }
    if (failAfterSegments && textSegments == *failAfterSegments) {
      failAfterSegments.reset();
      InjectionResultFields failed = failedInjection(U"Exception: Insert text returned false").fields();
      failed.injectedText = written;
      co_return InjectionResult(std::move(failed));
    }
    ++textSegments;
    const Outcome<Unit> typed = co_await rig_.automation.insertText(piece)();
    if (unverifiedNext) {
      unverifiedNext = false;
      rig_.ledger.clear();
      throw FailureException(textWriteUnverifiedFailure());
    }
    if (!typed.ok()) co_return failedInjection(typed.failure().message());
    written += piece;
  }
  InjectionResultFields fields = succeededInjection(plan->replacements).fields();
  fields.injectedText = written;
  fields.commandsExecuted = List<ExecutedVoiceCommand>(std::move(commands));
  fields.postInsertInfo = Shared<FocusedTextInfo>::make(rig_.readNow().value());
  co_return InjectionResult(std::move(fields));
}

std::vector<std::string> OrchestratorRig::stageNames(const InjectionResult& result) {
  std::vector<std::string> names;
  if (!result->stageDurations) return names;
  for (const auto& [name, ms] : result->stageDurations->view()) names.push_back(toUtf8(name));
  return names;
}

}  // namespace app::test
