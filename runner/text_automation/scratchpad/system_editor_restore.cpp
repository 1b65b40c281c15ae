/*
 * Builds the scratchpad editor restore for a real desktop by handing MakeScratchpadEditorRestore a
 * steady clock, an X11 screen and a Tesseract recognizer.
 */
#include "runner/text_automation/scratchpad/editor_restore_parts.h"

namespace runner::text_automation::scratchpad {

std::unique_ptr<ScratchpadEditorRestore> MakeSystemScratchpadEditorRestore(NativeLog& log, GuiThread& gui,
                                                                           RestoreTransferCheck& check,
                                                                           EditorRestoreSettings settings) {
  // Static, so the clock is still there after this call, when the returned restore is in use.
  static const SteadyAutomationClock clock;
  std::unique_ptr<TextRecognizer> recognizer = MakeTesseractRecognizer(settings.recognition_language);
  return MakeScratchpadEditorRestore(EditorRestoreParts{log, gui, check, clock, MakeX11RestoreScreen(log),
                                                        std::move(recognizer), nullptr, std::move(settings)});
}

}  // namespace runner::text_automation::scratchpad
