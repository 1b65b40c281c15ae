#pragma once
// The program's services told about each typed commit: the background
// post-edit service and the scratchpad's pad, and the macros voice matching
// may insert, the text path's label from the dictation target's mode, and
// passive learning's hooks (which do nothing while no account's instance is
// attached).
#include <functional>
#include <string>

#include "app/dictation/commit_path_seams.h"
#include "app/postedit/background_post_edit_service.h"
#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/scratchpad/scratchpad_controller.h"

namespace app {

class DictationCommitServices final : public CommitServices {
 public:
  // `macros`: none, no macros. `textPath`: the target's label
  // (textPathLabel, dareduziv_target.h); none, "unknown".
  // `learning`: none, passive learning hears nothing; `padText`: the pad
  // buffer's text for its pad hook.
  DictationCommitServices(BackgroundPostEditService& postEdit, ScratchpadController& scratchpad,
                          std::function<List<Macro>()> macros = {}, std::function<std::string()> textPath = {},
                          PassiveLearningHooks* learning = nullptr, std::function<Text()> padText = {})
      : postEdit_(postEdit),
        scratchpad_(scratchpad),
        macros_(std::move(macros)),
        textPath_(std::move(textPath)),
        learning_(learning),
        padText_(std::move(padText)) {}
  List<Macro> macros() const override { return macros_ ? macros_() : List<Macro>(); }
  std::string textPathLabel() const override { return textPath_ ? textPath_() : std::string("unknown"); }
  void onCommitInjected(const InjectCommitEvent& event, const InjectionResult& result) override {
    postEdit_.onCommitInjected(event, result);
  }
  void onInjection(const InjectCommitEvent& event, const InjectionResult& result) override {
    if (learning_) learning_->onInjection(event, result);
  }
  void onScratchpadInjection(const InjectCommitEvent& event, const InjectionResult& result) override {
    if (learning_) learning_->onScratchpadInjection(event, result, padText_ ? padText_() : Text());
  }
  void afterPadCommit() override { scratchpad_.afterPadCommit(); }

 private:
  BackgroundPostEditService& postEdit_;
  ScratchpadController& scratchpad_;
  std::function<List<Macro>()> macros_;
  std::function<std::string()> textPath_;
  PassiveLearningHooks* learning_;
  std::function<Text()> padText_;
};

}  // namespace app
