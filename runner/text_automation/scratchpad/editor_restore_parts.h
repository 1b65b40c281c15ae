#pragma once
// The editor restore over the parts it is made of, for the system's form
// and for the tests: the screen, the recognizer, the clock of its deadline
// and the pause between its attempts.
#include <chrono>
#include <functional>
#include <memory>

#include "runner/text_automation/automation_clock.h"
#include "runner/text_automation/scratchpad/editor_restore.h"
#include "runner/text_automation/scratchpad/restore_screen.h"
#include "runner/text_automation/scratchpad/text_recognizer.h"

namespace runner::text_automation::scratchpad {

// The whole restore ends by this long after it began.
inline constexpr std::chrono::milliseconds kRestoreDeadline{8000};
// Recognitions of one restore, at most.
inline constexpr int kRecognitionAttempts = 3;
// The pause before the second and third attempts.
inline constexpr std::chrono::milliseconds kAttemptPause{150};

struct EditorRestoreParts {
  NativeLog& log;
  GuiThread& gui;
  RestoreTransferCheck& check;
  const AutomationClock& clock;
  std::unique_ptr<RestoreScreen> screen;
  // Used on the restore worker only.
  std::unique_ptr<TextRecognizer> recognizer;
  // Waits kAttemptPause (or less when the restore is being torn down).
  // Empty: a wait on the steady clock that the teardown cuts short.
  std::function<void(std::chrono::milliseconds)> pause;
  EditorRestoreSettings settings;
};

std::unique_ptr<ScratchpadEditorRestore> MakeScratchpadEditorRestore(EditorRestoreParts parts);

}  // namespace runner::text_automation::scratchpad
