#pragma once
// The program's services told about each typed commit: the background
// post-edit service and the scratchpad's pad; the macros, the text path
// and passive learning stay null until those features are there.
#include "app/dictation/commit_path_seams.h"
#include "app/postedit/background_post_edit_service.h"
#include "app/scratchpad/scratchpad_controller.h"

namespace app {

class DictationCommitServices final : public CommitServices {
 public:
  DictationCommitServices(BackgroundPostEditService& postEdit, ScratchpadController& scratchpad)
      : postEdit_(postEdit), scratchpad_(scratchpad) {}
  List<Macro> macros() const override { return {}; }
  std::string textPathLabel() const override { return "unknown"; }
  void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) override {
    postEdit_.onCommitInjected(event, result);
  }
  void onInjection(const InjectCommitEvent&, const InjectionResult&) override {}
  void onScratchpadInjection(const InjectCommitEvent&, const InjectionResult&) override {}
  void afterPadCommit() override { scratchpad_.afterPadCommit(); }

 private:
  BackgroundPostEditService& postEdit_;
  ScratchpadController& scratchpad_;
};

}  // namespace app
