#include "runner/text_automation/scratchpad/editor_restore.h"

namespace runner::text_automation::scratchpad {

std::unique_ptr<ScratchpadEditorRestore> MakeSystemScratchpadEditorRestore(NativeLog& log, GuiThread&,
                                                                           RestoreTransferCheck&,
                                                                           EditorRestoreSettings) {
  return MakeNullScratchpadEditorRestore(log);
}

}  // namespace runner::text_automation::scratchpad
