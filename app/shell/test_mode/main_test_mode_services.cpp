#include "app/shell/test_mode/main_test_mode_services.h"

#include "app/dictation/dictation_world.h"
#include "app/injection/orchestrator/injection_world.h"

namespace app {

DareduzivSessionController* MainTestModeServices::dictation() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->controller() : nullptr;
}

TextAutomationSeam* MainTestModeServices::automation() {
  DictationWorld* world = dictation_();
  return world != nullptr ? world->injection().automationSeam().get() : nullptr;
}

VoiceCommandProcessor* MainTestModeServices::voiceCommands() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->injection().voiceCommands() : nullptr;
}

RecentEditLedger* MainTestModeServices::ledger() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->injection().ledger() : nullptr;
}

TranscriptProcessor* MainTestModeServices::transcript() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->transcript() : nullptr;
}

List<Macro> MainTestModeServices::voiceMacros() {
  DictationWorld* world = dictation_();
  return world != nullptr ? world->voiceMacros() : List<Macro>{};
}

CannedContextualEditClassifier* MainTestModeServices::cannedClassifier() {
  DictationWorld* world = dictation_();
  return world != nullptr && world->testMode() ? &world->editModes().cannedClassifier() : nullptr;
}

ContextualEditService* MainTestModeServices::contextualEdit() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->editModes().modes()->contextualEdit() : nullptr;
}

DareduzivEditModes* MainTestModeServices::editModes() {
  DictationWorld* world = dictation_();
  return world != nullptr ? world->editModes().modes().get() : nullptr;
}

CannedFlowMapper* MainTestModeServices::cannedFlowMapper() {
  DictationWorld* world = dictation_();
  return world != nullptr && world->testMode() ? &world->editModes().cannedFlowMapper() : nullptr;
}

DictationOverlay* MainTestModeServices::overlay() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->overlay() : nullptr;
}

ScratchpadController* MainTestModeServices::scratchpad() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->scratchpad() : nullptr;
}

const PadBuffer* MainTestModeServices::padBuffer() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->padBuffer() : nullptr;
}

bool MainTestModeServices::overlayVisible() {
  DictationWorld* world = dictation_();
  return world != nullptr && world->overlayShown();
}

FlowOverlayState MainTestModeServices::overlayFlowState() {
  DictationWorld* world = dictation_();
  return world != nullptr ? world->overlayFlowState() : FlowOverlayState::inactive;
}

}  // namespace app
