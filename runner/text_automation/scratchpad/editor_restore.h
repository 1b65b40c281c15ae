#pragma once
// The scratchpad's way back into the note it was filled from: the remote
// session's window the pad was opened over is remembered, and a restore
// finds the pad's source text in that window on screen (capture and text
// recognition on a worker), clicks once on a word of it and puts the pointer
// back where the user had it.
//
// Remember, the remembered editor and the current test may be called from
// any thread (the service calls them on the automation thread); the saved
// window is guarded inside. One restore runs at a time: a call while one is
// in flight answers false at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/desktop_windows.h"

class QJsonObject;

namespace runner {
class NativeLog;
}

namespace runner::text_automation {
class GuiThread;
}

namespace runner::text_automation::scratchpad {

// The remembered remote window. `window` 0: nothing remembered. The
// generation moves on with every remember call, successful or not, so that
// a restore begun before one ends with false.
struct RememberedEditor {
  WindowId window = 0;
  std::uint32_t pid = 0;
  // UTF-8, as the window manager published it when remembered.
  std::string title;
  std::int32_t generation = 0;
  bool operator==(const RememberedEditor&) const = default;
};

// What a restore asks of the transfer guard (built with the service): whether
// a transfer under way still holds, and the tagging of the restore's own
// click so that the guard does not take it for the user's input.
class RestoreTransferCheck {
 public:
  virtual ~RestoreTransferCheck() = default;
  // True when no transfer is active, or when the active one still holds.
  virtual bool transferStillValid() = 0;
  // The next `events` synthetic pointer events (move, press, release, move
  // back) are the restore's own.
  virtual void expectRestoreClick(int events) = 0;
};

class ScratchpadEditorRestore {
 public:
  virtual ~ScratchpadEditorRestore() = default;

  // Forgets the saved window and moves the generation on; then remembers
  // `foreground` (with its process and title) when it is a remote window.
  // True only when one was remembered.
  virtual bool RememberScratchpadEditorWindow(std::optional<WindowId> foreground) = 0;
  // A copy of the saved window.
  virtual RememberedEditor rememberedEditor() const = 0;
  // The saved window still exists, is in front, and has the same process
  // and title as when it was remembered.
  virtual bool IsRememberedEditorCurrent() = 0;
  // Returns at once. `completion` is called exactly once, from any thread:
  // at once with false when the saved window is not current, the pointer
  // cannot be read or another restore is in flight; otherwise with the
  // click's outcome when the restore ends (within its deadline).
  virtual void RestoreEditor(std::string source, std::function<void(bool)> completion) = 0;
};

// The host settings the restore reads.
struct EditorRestoreSettings {
  // The window classes (WM_CLASS class part, exact) of remote-session
  // windows.
  std::vector<std::string> remote_window_classes{"Transparent Windows Client"};
  // The recognition language (a trained-data name).
  std::string recognition_language = "eng";
};

// The settings from the host's settings file (ReadHostSettings):
// "remote_session_window_classes" (one class, or a list of them) and
// "scratchpad_recognition_language" (a trained-data name such as "eng" or
// "eng+deu"); what is missing, empty or malformed keeps its default.
EditorRestoreSettings EditorRestoreSettingsFrom(const QJsonObject& host_settings);

// The system's form over the X display ($DISPLAY): window classes, the
// screen, the pointer and XTest. Its replies reach `completion` through
// `gui`. `check` outlives the restore.
std::unique_ptr<ScratchpadEditorRestore> MakeSystemScratchpadEditorRestore(NativeLog& log, GuiThread& gui,
                                                                           RestoreTransferCheck& check,
                                                                           EditorRestoreSettings settings);

}  // namespace runner::text_automation::scratchpad
