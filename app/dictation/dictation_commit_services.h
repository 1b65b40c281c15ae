#pragma once
// The program's services told about each typed commit: the background
// post-edit service and the scratchpad's pad, and the macros voice matching
// may insert; the text path and passive learning stay null until those
// features are there.
#include <functional>

#include "app/dictation/commit_path_seams.h"
#include "app/postedit/background_post_edit_service.h"
#include "app/scratchpad/scratchpad_controller.h"

namespace app {

class DictationCommitServices final : public CommitServices {
 public:
  // `macros`: none, no macros.
  DictationCommitServices(BackgroundPostEditService& postEdit, ScratchpadController& scratchpad,
                          std::function<List<Macro>()> macros = {})
      : postEdit_(postEdit), scratchpad_(scratchpad), macros_(std::move(macros)) {}
  List<Macro> macros() const override { return macros_ ? macros_() : List<Macro>(); }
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
  std::function<List<Macro>()> macros_;
};

}  // namespace app
