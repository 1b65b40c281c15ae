#pragma once
// The test-automation routes' services in the program: those of the
// signed-in user's dictation world, looked up at each request (none before
// sign-in). The canned classifier is there only in a test-mode run.
#include <functional>

#include "app/shell/test_mode/test_mode_services.h"

namespace app {

class DictationWorld;

class MainTestModeServices final : public TestModeServices {
 public:
  explicit MainTestModeServices(std::function<DictationWorld*()> dictation) : dictation_(std::move(dictation)) {}

  DareduzivSessionController* dictation() override;
  TextAutomationSeam* automation() override;
  VoiceCommandProcessor* voiceCommands() override;
  RecentEditLedger* ledger() override;
  TranscriptProcessor* transcript() override;
  List<Macro> voiceMacros() override;
  CannedContextualEditClassifier* cannedClassifier() override;
  ContextualEditService* contextualEdit() override;
  DareduzivEditModes* editModes() override;
  CannedFlowMapper* cannedFlowMapper() override;
  DictationOverlay* overlay() override;
  ScratchpadController* scratchpad() override;
  const PadBuffer* padBuffer() override;
  bool padIsDictationTarget() override;
  bool overlayVisible() override;
  FlowOverlayState overlayFlowState() override;
  TestModePostEdit* postEdit() override;
  CannedDocumentPostEditPort* cannedPostEditPort() override;

 private:
  // The signed-in dictation's background post-edit, looked up at each call.
  class WorldPostEdit final : public TestModePostEdit {
   public:
    explicit WorldPostEdit(MainTestModeServices& services) : services_(services) {}
    bool isEnabled() const override;
    void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) override;
    void onPauseEvent(const AudioPauseEvent& event) override;
    Unsubscribe listenCorrections(std::function<void(const PostEditCorrections&)> listener) override;

   private:
    MainTestModeServices& services_;
  };

  std::function<DictationWorld*()> dictation_;
  WorldPostEdit postEdit_{*this};
};

}  // namespace app
