/*
 * Answers each service request by calling the supplied lookup for the current dictation world and
 * handing out a pointer into it, or null, false, an empty list or the inactive state when there is
 * none. Nothing is cached, so a change of user shows at the next call, and the pointers are
 * borrowed from the world. The post-edit service differs: it is a member of this object that
 * repeats the lookup inside each of its own calls.
 */
#include "app/shell/test_mode/main_test_mode_services.h"

#include "app/dictation/dictation_world.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/postedit/background_post_edit_service.h"

namespace app {

DareduzivSessionController* MainTestModeServices::dictation() {
  DictationWorld* world = dictation_();
  return world != nullptr ? &world->controller() : nullptr;
}

TextAutomationSeam* MainTestModeServices::automation() {
  DictationWorld* world = dictation_();
  // The seam sits behind an owning pointer in the world; the caller gets the bare one and must not
  // delete it.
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
  // Needs both a world and its test mode; the null check stands first because testMode() is called
  // through the pointer.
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

bool MainTestModeServices::padIsDictationTarget() {
  DictationWorld* world = dictation_();
  return world != nullptr && world->pad().padTargetOn();
}

bool MainTestModeServices::overlayVisible() {
  DictationWorld* world = dictation_();
  return world != nullptr && world->overlayShown();
}

FlowOverlayState MainTestModeServices::overlayFlowState() {
  DictationWorld* world = dictation_();
  return world != nullptr ? world->overlayFlowState() : FlowOverlayState::inactive;
}

// The world only decides whether there is an answer. The pointer leads to this object's own
// member, so it stays valid after the world is gone.
TestModePostEdit* MainTestModeServices::postEdit() { return dictation_() != nullptr ? &postEdit_ : nullptr; }

CannedDocumentPostEditPort* MainTestModeServices::cannedPostEditPort() {
  DictationWorld* world = dictation_();
  // May be null even with a world; the post-edit route answers that with a 400.
  return world != nullptr ? world->cannedPostEditPort() : nullptr;
}

// The dictation world goes with a sign-out: a call then does nothing.
bool MainTestModeServices::WorldPostEdit::isEnabled() const {
  DictationWorld* world = services_.dictation_();
  return world != nullptr && world->backgroundPostEdit().isEnabled();
}

void MainTestModeServices::WorldPostEdit::onCommitInjected(const InjectCommitEvent& event,
                                                           const InjectionResult& result) {
  // Looked up anew because a caller may hold the post-edit across waits during which the world can
  // go.
  if (DictationWorld* world = services_.dictation_()) world->backgroundPostEdit().onCommitInjected(event, result);
}

void MainTestModeServices::WorldPostEdit::onPauseEvent(const AudioPauseEvent& event) {
  if (DictationWorld* world = services_.dictation_()) world->backgroundPostEdit().onPauseEvent(event);
}

Unsubscribe MainTestModeServices::WorldPostEdit::listenCorrections(
    std::function<void(const PostEditCorrections&)> listener) {
  DictationWorld* world = services_.dictation_();
  // An empty unsubscribe rather than a null one, so the caller can run it without a check.
  if (world == nullptr) return [] {};
  // The listener is registered with this world's service; a world that comes later does not report
  // to it.
  return world->backgroundPostEdit().listenCorrections(std::move(listener));
}

}  // namespace app
