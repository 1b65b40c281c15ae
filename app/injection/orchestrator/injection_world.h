#pragma once
// The injection side as the program puts it together over one text
// automation: the voice-command processor and actions, the edit coordinator, the recent
// edit ledger, the shared injection operations, the planner, the plan
// executor and the orchestrator, plus the faces the dictation controller
// takes (the orchestration, the text-automation seam and the dictation
// injection). Built with the dictation controller and ended after it.
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/execute/plan_executor.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/placeholders/placeholder_service.h"
#include "app/injection/range_edit/verified_range_edit_applier.h"
#include "app/injection/orchestrator/text_injection_orchestrator.h"
#include "app/injection/plan/injection_planner.h"
#include "app/injection/plan/voice_plan_macros.h"
#include "app/injection/prefix/prefix_action_handler.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/text_deletion.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/store/records/clock.h"
#include "app/store/records/placeholder_records.h"
#include "app/voice_actions/execution/field_placeholder_voice_actions.h"
#include "app/voice_actions/detection/voice_command_processor.h"
#include "app/voice_actions/execution/voice_command_action_executor.h"

namespace app {

class Scheduler;

// What the dictation controller asks of the injection side besides typing.
class OrchestratorDictationInjection final : public DictationInjection {
 public:
  OrchestratorDictationInjection(TextInjectionOrchestrator& orchestrator, InjectionOperations& operations,
                                 TranscriptProcessor& transcript, VoiceCommandPort& voice)
      : orchestrator_(orchestrator), operations_(operations), transcript_(transcript), voice_(voice) {}

  // No in-app practice field registers as a dictation target in this
  // program: the module's own text fields take commits through the text
  // automation like any other field.
  bool inAppTargetFocused() const override { return false; }
  QCoro::Task<> refreshCaretContext() override;
  void startSessionTurns(const Text& session, const std::vector<Text>& draining) override {
    orchestrator_.startSessionTurns(session, draining);
  }
  void startTranscriptSession(bool verbatim) override { transcript_.startSession(verbatim); }
  void endTranscriptSession() override { transcript_.endSession(); }
  // A new session holds nothing of the last one's commits: no look-back
  // words, no held command start.
  void resetCommandState() override { voice_.resetChunkBuffer(); }

 private:
  TextInjectionOrchestrator& orchestrator_;
  InjectionOperations& operations_;
  TranscriptProcessor& transcript_;
  VoiceCommandPort& voice_;
};

struct InjectionWorldDeps {
  const TextAutomation& automation;
  TranscriptProcessor& transcript;
  EngineContextLink& engine;
  LoggingService& logging;
  Scheduler& scheduler;
  // The engine runs the "ASSEMBLY_SYNC" recognition mode.
  std::function<bool()> syncSliceMode = [] { return false; };
  // The macro the placeholder side tracks in the field, if any; none: the
  // world's own placeholder service.
  std::function<std::optional<PlaceholderSession>()> trackedMacro = {};
  // The chords that leave a field; none: Tab and Shift+Tab.
  std::function<FieldNavigationKeys()> fieldNavigationKeys = {};
  // The scratchpad's spoken commands; none: heard and ignored.
  ScratchpadVoiceActions* scratchpad = nullptr;
};

class InjectionWorld {
 public:
  explicit InjectionWorld(InjectionWorldDeps deps);
  InjectionWorld(const InjectionWorld&) = delete;
  InjectionWorld& operator=(const InjectionWorld&) = delete;

  TextInjectionOrchestrator& orchestrator() { return *orchestrator_; }
  std::shared_ptr<InjectionOrchestration> orchestration() { return orchestrator_; }
  std::shared_ptr<TextAutomationSeam> automationSeam() { return seam_; }
  DictationInjection& dictationInjection() { return dictationInjection_; }
  RecentEditLedger& ledger() { return ledger_; }
  EditCoordinator& coordinator() { return coordinator_; }
  // The placeholder service over this world's automation, ledger and edit
  // coordinator.
  FieldPlaceholderService& placeholders() { return placeholders_; }
  // The voice-command actions on the focused field, for every caller.
  VoiceCommandActionExecutor& voiceActions() { return voiceActions_; }
  // The voice commands' deletion of characters before the caret.
  TextDeletion& voiceDeletion() { return voiceDeletion_; }
  // The voice-command processor the commits are typed with.
  VoiceCommandProcessor& voiceCommands() { return voice_; }
  // The verified range applier the Flow fills, contextual edits and their
  // undos write with.
  RangeEditApplication& rangeEdits() { return applier_; }
  TranscriptEditLog& editLog() { return editLog_; }
  // The commits' prefix actions.
  std::shared_ptr<PrefixActions> prefixActions() { return prefix_; }

 private:
  SystemWallClock wallClock_;
  QObject streamContext_;
  TextAutomation automation_;
  TextAutomationVoiceField voiceField_;
  TranscriptEditLog editLog_;
  RecentEditLedger ledger_;
  EditCoordinator coordinator_;
  FieldPlaceholderService placeholders_;
  std::function<std::optional<PlaceholderSession>()> trackedMacro_;
  FieldPlaceholderVoiceActions placeholderActions_;
  NullScratchpadVoiceActions noScratchpad_;
  VoiceCommandActionExecutor voiceActions_;
  TextDeletion voiceDeletion_;
  FieldBlockMacroInsertion blockMacros_;
  VoiceCommandProcessor voice_;
  VoicePlanMacros macros_;
  VerifiedRangeEditApplier applier_;
  InjectionOperations operations_;
  InjectionPlanner planner_;
  PlanExecutor executor_;
  std::shared_ptr<TextInjectionOrchestrator> orchestrator_;
  std::shared_ptr<TextAutomationFieldSeam> seam_;
  OrchestratorDictationInjection dictationInjection_;
  TextDeletion prefixDeletion_;
  std::shared_ptr<PrefixActionHandler> prefix_;
};

}  // namespace app
