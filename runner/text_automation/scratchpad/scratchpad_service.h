#pragma once
// The scratchpad service behind the sixteen channel methods: the clipboard's
// rich text and plain text, the editor window remembered and restored, the
// transfer's guard and its destination tracking, each outcome answered as
// the channel answers it.
#include <memory>

#include "runner/text_automation/clipboard/scratchpad_clipboard.h"
#include "runner/text_automation/scratchpad/editor_restore.h"
#include "runner/text_automation/scratchpad/transfer_guard.h"
#include "runner/text_automation/seams/seams.h"

namespace runner::text_automation::scratchpad {

// What the editor restore asks of the guard.
class GuardRestoreCheck final : public RestoreTransferCheck {
 public:
  explicit GuardRestoreCheck(TransferGuard& guard) : guard_(guard) {}
  bool transferStillValid() override { return !guard_.transferActive() || guard_.checkTransfer(); }
  // The click's moves are not watched: its press and release are the
  // guard's own.
  void expectRestoreClick(int events) override { guard_.expectOwnButtons(events < 2 ? events : 2); }

 private:
  TransferGuard& guard_;
};

class ScratchpadRelays : public ScratchpadService {
 public:
  ScratchpadRelays(DesktopWindows& windows, clipboard::ScratchpadClipboard& clipboard, TransferGuard& guard,
                   ScratchpadEditorRestore& restore, TransferGuard::ChordSend send);

  uiruntime::MethodResult readScratchpadText() override;
  uiruntime::MethodResult readScratchpadTextFast() override;
  uiruntime::MethodResult getScratchpadClipboardSequence() override;
  uiruntime::MethodResult rememberScratchpadEditor() override;
  void restoreScratchpadEditor(std::string source, std::function<void(uiruntime::MethodResult)> done) override;
  uiruntime::MethodResult beginScratchpadTransfer() override;
  uiruntime::MethodResult beginScratchpadDestinationTracking() override;
  uiruntime::MethodResult endScratchpadDestinationTracking() override;
  uiruntime::MethodResult scratchpadTransferDestination() override;
  uiruntime::MethodResult beginChosenScratchpadTransfer() override;
  uiruntime::MethodResult checkScratchpadTransfer() override;
  uiruntime::MethodResult scratchpadTransferTimedOut() override;
  uiruntime::MethodResult endScratchpadTransfer() override;
  uiruntime::MethodResult readScratchpadRtf() override;
  uiruntime::MethodResult describeScratchpadClipboard() override;
  uiruntime::MethodResult writeScratchpadRtf(std::vector<std::uint8_t> rtf, std::string text) override;
  bool isTransferDestinationTracked() override;
  bool sendChordToTrackedDestination(const KeyChord& chord, int count) override;

 private:
  uiruntime::MethodResult readText(bool render_rich_text_first);

  DesktopWindows& windows_;
  clipboard::ScratchpadClipboard& clipboard_;
  TransferGuard& guard_;
  ScratchpadEditorRestore& restore_;
  TransferGuard::ChordSend send_;
};

// The system's form: the application's clipboard, the guard's watch on the
// X display, the XTest keyboard for the guarded chords and the system's
// editor restore. Made on the GUI thread.
std::unique_ptr<ScratchpadService> MakeSystemScratchpadService(NativeLog& log, GuiThread& gui,
                                                               DesktopWindows& windows);

}  // namespace runner::text_automation::scratchpad
