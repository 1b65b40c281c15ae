#pragma once
// What the orchestrator's tests run over: the execute rig's field behind
// the fake desktop host, the real planner over a scripted voice-command
// port, the edit coordinator, and a plan execution that records what inject
// hands it and types the plan's text into the field (or fails as a test
// scripts it), and the verified range applier turn reconcile writes with.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/transcript_edit_log.h"
#include "app/injection/execute/plan_execution.h"
#include "app/injection/orchestrator/text_injection_orchestrator.h"
#include "app/injection/plan/injection_planner.h"
#include "app/injection/range_edit/verified_range_edit_applier.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "app/tests/injection/fakes/scripted_voice_command_port.h"

namespace app::test {

class RecordingPlanExecution final : public PlanExecution {
 public:
  struct Call {
    std::string kind;
    InjectionPlan plan;
    std::optional<FocusedTextInfo> focus;
    bool preplanLastWasNewline = false;
  };

  explicit RecordingPlanExecution(ExecuteRig& rig) : rig_(rig) {}

  QCoro::Task<InjectionResult> executePlan(InjectionPlan plan, Text commitId, std::optional<FocusedTextInfo> focus,
                                           bool preplanLastWasNewline) override;
  QCoro::Task<FastPathWrite> injectTextOnlyFastPath(InjectionPlan plan, std::optional<FocusedTextInfo> read,
                                                    Text commitId, bool preplanLastWasNewline) override;

  std::vector<Call> calls;
  // The next write is not confirmed: the text lands, the call aborts.
  bool unverifiedNext = false;
  // The plan walk writes this many of the plan's text segments, then its
  // next write fails.
  std::optional<std::size_t> failAfterSegments;

 private:
  // Types the plan's text and marks; the actions only count as executed.
  QCoro::Task<InjectionResult> write(const InjectionPlan& plan);

  ExecuteRig& rig_;
};

// The verified applier as the orchestrator sees it: every apply is recorded,
// and a test may alter what one reports once it ran (or make it throw).
class AdjustableRangeEdits final : public RangeEditApplication {
 public:
  struct Call {
    std::vector<RangeEdit> edits;
    Text label;
    RangeApplyOptions options;
  };

  explicit AdjustableRangeEdits(RangeEditApplication& applier) : applier_(applier) {}

  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo baselineInfo, Text label,
                                           RangeApplyOptions options) override {
    calls.push_back(Call{edits, label, options});
    RangeApplyResult result = co_await applier_.applyEdits(std::move(edits), std::move(baselineInfo),
                                                           std::move(label), std::move(options));
    if (adjust) adjust(result);
    co_return result;
  }

  std::vector<Call> calls;
  std::function<void(RangeApplyResult&)> adjust;

 private:
  RangeEditApplication& applier_;
};

struct OrchestratorRig : ExecuteRig {
  explicit OrchestratorRig(Text text = {}, std::optional<std::int64_t> caret = std::nullopt)
      : ExecuteRig(std::move(text), caret) {}

  InjectionResult commit(Text text, std::optional<std::int64_t> turnOrder = std::nullopt, Text commitId = U"c1") {
    const std::optional<SessionTurn> turn =
        turnOrder ? std::optional(SessionTurn{.order = *turnOrder}) : std::nullopt;
    return runNow(orchestrator.processAndInject(std::move(text), U"hard_pause", std::move(commitId), {}, turn, {}));
  }
  // The stage names of a result, in the order they ran.
  static std::vector<std::string> stageNames(const InjectionResult& result);

  ScriptedVoiceCommandPort voice;
  NoPlanMacros macros;
  TranscriptEditLog editLog;
  InjectionPlanner planner{
      {.transcript = transcript, .voice = voice, .macros = macros, .editLog = editLog, .logging = logging.service}};
  FakeScheduler scheduler;
  EditCoordinator coordinator{logging.service, clock};
  RecordingPlanExecution execution{*this};
  VerifiedRangeEditApplier applier{{.automation = automation,
                                    .ledger = ledger,
                                    .coordinator = coordinator,
                                    .logging = logging.service,
                                    .scheduler = scheduler}};
  AdjustableRangeEdits rangeEdits{applier};
  bool macroTracked = false;
  TextInjectionOrchestrator orchestrator{{.automation = automation,
                                          .transcript = transcript,
                                          .ledger = ledger,
                                          .coordinator = coordinator,
                                          .planner = planner,
                                          .operations = operations,
                                          .execution = execution,
                                          .editLog = editLog,
                                          .logging = logging.service,
                                          .rangeEdits = rangeEdits,
                                          .voice = voice,
                                          .macroTracked = [this] { return macroTracked; }}};
};

}  // namespace app::test
