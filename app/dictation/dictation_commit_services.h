#pragma once
// The program's services told about each typed commit: the background
// post-edit service and the scratchpad's pad, and the macros voice matching
// may insert, and the text path's label from the dictation target's mode;
// passive learning stays null until it is there.
#include <functional>
#include <string>

#include "app/dictation/commit_path_seams.h"
#include "app/postedit/background_post_edit_service.h"
#include "app/scratchpad/scratchpad_controller.h"

namespace app {

class DictationCommitServices final : public CommitServices {
 public:
  // `macros`: none, no macros. `textPath`: the target's label
  // (textPathLabel, dareduziv_target.h); none, "unknown".
  DictationCommitServices(BackgroundPostEditService& postEdit, ScratchpadController& scratchpad,
                          std::function<List<Macro>()> macros = {}, std::function<std::string()> textPath = {})
      : postEdit_(postEdit), scratchpad_(scratchpad), macros_(std::move(macros)), textPath_(std::move(textPath)) {}
  List<Macro> macros() const override { return macros_ ? macros_() : List<Macro>(); }
  std::string textPathLabel() const override { return textPath_ ? textPath_() : std::string("unknown"); }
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
  std::function<std::string()> textPath_;
};

}  // namespace app
