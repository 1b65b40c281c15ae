#pragma once
// The pad's reach into the desktop in the program: the focus read and the
// window memory of the focused field's text automation (never the pad's),
// and the clipboard: its plain text read through the desktop program where
// it serves that call (it sees the owner's text at once), else from the
// toolkit clipboard, and written through the toolkit clipboard, each
// inside the clipboard retry (a refusal of the toolkit clipboard counts as
// a busy clipboard).
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/keys/text_clipboard.h"
#include "app/scratchpad/scratchpad_native_bridge.h"
#include "app/store/records/focused_text_records.h"

namespace app {

struct ScratchpadDesktopReach {
  std::function<QCoro::Task<std::optional<FocusedSelectionInfo>>()> readFocusedSelection;
  std::function<QCoro::Task<bool>()> saveFocusedWindow;
  std::function<QCoro::Task<std::optional<Text>>()> readClipboard;
  std::function<QCoro::Task<>(Text)> writeClipboard;
};

// `field` and `bridge` outlive what this gives.
ScratchpadDesktopReach scratchpadDesktopReach(const TextAutomation& field, ScratchpadNativeBridge& bridge,
                                              std::shared_ptr<TextClipboard> clipboard);

}  // namespace app
