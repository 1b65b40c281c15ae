#include "runner/log/native_log.h"
#include "runner/text_automation/scratchpad/editor_restore.h"

namespace runner::text_automation::scratchpad {

namespace {

class NullEditorRestore final : public ScratchpadEditorRestore {
 public:
  explicit NullEditorRestore(NativeLog& log) : log_(log) {}
  bool RememberScratchpadEditorWindow(std::optional<WindowId>) override {
    log_.NativeLogPrintf("[ScratchpadFocus] remember: no editor restore in this build");
    return false;
  }
  RememberedEditor rememberedEditor() const override { return {}; }
  bool IsRememberedEditorCurrent() override { return false; }
  void RestoreEditor(std::string, std::function<void(bool)> completion) override {
    log_.NativeLogPrintf("[ScratchpadFocus] restore: no editor restore in this build");
    completion(false);
  }

 private:
  NativeLog& log_;
};

}  // namespace

std::unique_ptr<ScratchpadEditorRestore> MakeNullScratchpadEditorRestore(NativeLog& log) {
  return std::make_unique<NullEditorRestore>(log);
}

}  // namespace runner::text_automation::scratchpad
