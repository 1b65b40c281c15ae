/*
 * Passes scratchpad requests on to the clipboard, the transfer guard and the editor restore, and
 * turns their outcomes into MethodResult values. A transfer that cannot start is a successful
 * result holding false, while a busy clipboard or unusable rich text comes back as an error.
 * ScratchpadRelays holds references to those parts, so they must outlive it.
 * SystemScratchpadService at the end owns the real parts, and its base order and destructor keep
 * that lifetime rule, also for the watch thread that feeds events to the guard.
 */
#include "runner/text_automation/scratchpad/scratchpad_service.h"

#include <unistd.h>

#include <utility>

#include <QJsonObject>

#include "platform/process/current_process.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/scratchpad/x_transfer_watch.h"
#include "runner/text_automation/x11/xtest_keyboard.h"

namespace runner::text_automation::scratchpad {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::MethodResult;

namespace {

MethodResult clipboardError(const char* message) { return MethodResult::error("Clipboard error", message); }
MethodResult invalidRtf(const char* message) { return MethodResult::error("InvalidRtf", message); }

}  // namespace

ScratchpadRelays::ScratchpadRelays(DesktopWindows& windows, clipboard::ScratchpadClipboard& clipboard,
                                   TransferGuard& guard, ScratchpadEditorRestore& restore,
                                   TransferGuard::ChordSend send)
    : windows_(windows), clipboard_(clipboard), guard_(guard), restore_(restore), send_(std::move(send)) {}

// Busy is tested first, so a clipboard that could not be read is an error, while one that was read
// but holds no text is a success with null. Callers can tell the two apart and retry only the
// first.
MethodResult ScratchpadRelays::readText(bool render_rich_text_first) {
  clipboard::TextRead read = clipboard_.readText(render_rich_text_first);
  if (read.busy) return clipboardError("Clipboard is busy");
  if (!read.text) return MethodResult::success(nullptr);
  return MethodResult::success(std::move(*read.text));
}

MethodResult ScratchpadRelays::readScratchpadText() { return readText(true); }
MethodResult ScratchpadRelays::readScratchpadTextFast() { return readText(false); }

MethodResult ScratchpadRelays::getScratchpadClipboardSequence() {
  return MethodResult::success(std::int64_t{clipboard_.changes()});
}

MethodResult ScratchpadRelays::rememberScratchpadEditor() {
  return MethodResult::success(restore_.RememberScratchpadEditorWindow(windows_.activeWindow()));
}

void ScratchpadRelays::restoreScratchpadEditor(std::string source, std::function<void(MethodResult)> done) {
  // The answer comes through the callback, so done is moved into the lambda to outlive this call.
  // A failed restore is still a success result, holding false.
  restore_.RestoreEditor(std::move(source),
                         [done = std::move(done)](bool restored) { done(MethodResult::success(restored)); });
}

MethodResult ScratchpadRelays::beginScratchpadTransfer() {
  const RememberedEditor editor = restore_.rememberedEditor();
  // The order matters: && stops at the first false, so the guard starts a transfer only when a
  // window was remembered and the restore still finds it current. A window of 0 stands for no
  // remembered editor.
  const bool begun = editor.window != 0 && restore_.IsRememberedEditorCurrent() && guard_.beginTransferInto(editor.window);
  return MethodResult::success(begun);
}

MethodResult ScratchpadRelays::beginScratchpadDestinationTracking() {
  return MethodResult::success(guard_.beginDestinationTracking());
}

MethodResult ScratchpadRelays::endScratchpadDestinationTracking() {
  guard_.endDestinationTracking();
  return MethodResult::success(true);
}

MethodResult ScratchpadRelays::scratchpadTransferDestination() {
  return MethodResult::success(std::int32_t{guard_.destinationKind()});
}

MethodResult ScratchpadRelays::beginChosenScratchpadTransfer() {
  // Any other destination kind answers false without touching the guard. The active window is read
  // only after this test, so the transfer goes into the window in front at that moment.
  if (guard_.destinationKind() != kChosenStillInFront) return MethodResult::success(false);
  return MethodResult::success(guard_.beginTransferInto(windows_.activeWindow()));
}

MethodResult ScratchpadRelays::checkScratchpadTransfer() { return MethodResult::success(guard_.checkTransfer()); }

MethodResult ScratchpadRelays::scratchpadTransferTimedOut() {
  return MethodResult::success(guard_.transferTimedOut());
}

MethodResult ScratchpadRelays::endScratchpadTransfer() {
  guard_.endTransfer();
  return MethodResult::success(true);
}

MethodResult ScratchpadRelays::readScratchpadRtf() {
  clipboard::RtfRead read = clipboard_.readRtf();
  if (read.busy) return clipboardError("Unable to read rich text clipboard");
  // Tested after busy, so the caller learns whether the clipboard was unavailable or its content
  // was unusable.
  if (read.invalid) return invalidRtf("The editor supplied empty or unreadable rich text");
  return MethodResult::success(std::move(read.bytes));
}

MethodResult ScratchpadRelays::describeScratchpadClipboard() {
  clipboard::FormatList list = clipboard_.listFormats();
  if (list.busy) return clipboardError("Clipboard is busy");
  ChannelList formats;
  // The loop takes a non-const reference because each name is moved out of the local list, which
  // is not used again.
  for (clipboard::FormatEntry& format : list.formats) {
    formats.emplace_back(ChannelMap{{"id", static_cast<std::int32_t>(format.id)}, {"name", std::move(format.name)}});
  }
  return MethodResult::success(std::move(formats));
}

MethodResult ScratchpadRelays::writeScratchpadRtf(std::vector<std::uint8_t> rtf, std::string text) {
  const clipboard::RtfWrite write = clipboard_.writeRtfAndText(rtf, text);
  if (write.busy) return clipboardError("Clipboard is busy");
  if (!write.written) return invalidRtf("Could not publish rich text");
  return MethodResult::success(nullptr);
}

bool ScratchpadRelays::isTransferDestinationTracked() { return guard_.transferActive(); }

bool ScratchpadRelays::sendChordToTrackedDestination(const KeyChord& chord, int count) {
  // The keyboard function is handed to the guard instead of being called here, so a chord reaches
  // the keys only through the guard.
  return guard_.sendGuardedChord(chord, count, send_);
}

namespace {

// The parts, made before the relays over them and ended after them; the
// watch's thread ends first, since it calls the guard.
struct SystemParts {
  // The guard receives a function that starts the watch, and the watch in turn gets a callback
  // that hands its events to guard.onEvent. Both lambdas capture this, so the object must stay at
  // one address while the watch runs.
  SystemParts(NativeLog& log, GuiThread& gui, DesktopWindows& windows)
      : guard(windows, watch, clock, [this] { return watch.ensureRunning([this](const GuardEvent& e) { guard.onEvent(e); }); },
              static_cast<int>(::getpid())),
        check(guard),
        clipboard(clipboard::MakeQtScratchpadClipboard(log, gui)),
        restore(MakeSystemScratchpadEditorRestore(
            log, gui, check, EditorRestoreSettingsFrom(ReadHostSettings(platform::process::executable_path())))) {}
  // Members are destroyed in reverse order, so the guard would go before the watch declared above
  // it. Without this stop, an event could still reach a destroyed guard.
  ~SystemParts() { watch.stop(); }

  // Members are built in the order declared here: the guard needs the watch and clock, check needs
  // the guard, and restore needs check. Moving one changes both construction and destruction.
  XTransferWatch watch;
  SteadyAutomationClock clock;
  TransferGuard guard;
  GuardRestoreCheck check;
  std::unique_ptr<clipboard::ScratchpadClipboard> clipboard;
  XTestKeyboard keys;
  std::unique_ptr<ScratchpadEditorRestore> restore;
};

// SystemParts must stay the first base. Bases are built in order, so the parts exist when
// ScratchpadRelays binds its references to them, and they are destroyed after it.
class SystemScratchpadService final : private SystemParts, public ScratchpadRelays {
 public:
  SystemScratchpadService(NativeLog& log, GuiThread& gui, DesktopWindows& windows)
      : SystemParts(log, gui, windows),
        ScratchpadRelays(windows, *SystemParts::clipboard, guard, *restore, [this](const KeyChord& chord, int count) {
          return keys.pressChord({chord.virtual_key, chord.ctrl, chord.shift, chord.alt}, count);
        }) {}
};

}  // namespace

std::unique_ptr<ScratchpadService> MakeSystemScratchpadService(NativeLog& log, GuiThread& gui,
                                                               DesktopWindows& windows) {
  return std::make_unique<SystemScratchpadService>(log, gui, windows);
}

}  // namespace runner::text_automation::scratchpad
