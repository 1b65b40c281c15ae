#pragma once
// What the automation channel reaches in parts of the desktop program that
// other work builds: the scratchpad service, the browser editing routes,
// the structural paste, the keyboard hook's modes and refresh, the probe's
// Tab override, the overlay host's state and the scratchpad's keyboard
// focus. Each has a null form here that logs and answers "nothing done";
// the tests use scripted fakes. All are called on the automation thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text_automation/desktop_windows.h"
#include "uiruntime/channel/method_result.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

struct KeyChord;

// The scratchpad's clipboard, editor and transfer operations (the first
// sixteen channel methods), answered as the channel answers them.
class ScratchpadService {
 public:
  virtual ~ScratchpadService() = default;
  virtual uiruntime::MethodResult readScratchpadText() = 0;
  virtual uiruntime::MethodResult readScratchpadTextFast() = 0;
  virtual uiruntime::MethodResult getScratchpadClipboardSequence() = 0;
  virtual uiruntime::MethodResult rememberScratchpadEditor() = 0;
  // Answers later, through `done`, from any thread.
  virtual void restoreScratchpadEditor(std::string source, std::function<void(uiruntime::MethodResult)> done) = 0;
  virtual uiruntime::MethodResult beginScratchpadTransfer() = 0;
  virtual uiruntime::MethodResult beginScratchpadDestinationTracking() = 0;
  virtual uiruntime::MethodResult endScratchpadDestinationTracking() = 0;
  virtual uiruntime::MethodResult scratchpadTransferDestination() = 0;
  virtual uiruntime::MethodResult beginChosenScratchpadTransfer() = 0;
  virtual uiruntime::MethodResult checkScratchpadTransfer() = 0;
  virtual uiruntime::MethodResult scratchpadTransferTimedOut() = 0;
  virtual uiruntime::MethodResult endScratchpadTransfer() = 0;
  virtual uiruntime::MethodResult readScratchpadRtf() = 0;
  virtual uiruntime::MethodResult describeScratchpadClipboard() = 0;
  virtual uiruntime::MethodResult writeScratchpadRtf(std::vector<std::uint8_t> rtf, std::string text) = 0;

  // The key methods' path while a transfer is under way: its chords go to
  // the transfer's destination, guarded (false once the transfer no longer
  // holds, or for a count outside 1 to 16).
  virtual bool isTransferDestinationTracked() = 0;
  virtual bool sendChordToTrackedDestination(const KeyChord& chord, int count) = 0;
};

// The outcome of a browser editing route: ok, or the route's error text and
// details (empty when it gave none).
struct BrowserEditOutcome {
  bool ok = false;
  std::string error;
  uiruntime::ChannelValue details;
};

// Edits in a browser document by the browser's own routes. When
// available() is false the methods use the accessibility routes instead.
class BrowserTextEdit {
 public:
  virtual ~BrowserTextEdit() = default;
  virtual bool available() const = 0;
  // The plain-text paste (or, for an empty text, Delete) over the
  // selection, given kBrowserRouteSettle after Ctrl+V.
  virtual BrowserEditOutcome pasteOverSelection(std::string_view text) = 0;
  // With `snap_tolerance` a range the editor moved by up to three
  // characters onto a block boundary is moved back, and a read-back that
  // holds the expected text counts (setSelection in a ProseMirror editor).
  virtual BrowserEditOutcome selectRange(int start, int end, std::optional<std::string> expected_text,
                                         bool snap_tolerance) = 0;
  virtual BrowserEditOutcome moveCaretWithRetry(int position) = 0;

  // The selection routes of setSelection and setSelectionByText; the
  // details of these and of selectRange, when given, are the map
  // {requestedStart, requestedEnd, actualStart, actualEnd, hresult}.
  // The occurrence of `text` nearest the document offset `hint` (the first
  // without one), selected and read back.
  virtual BrowserEditOutcome selectByText(std::string_view text, int hint) = 0;
  // The current selection as document offsets (actualStart, actualEnd).
  virtual BrowserEditOutcome readSelectionOffsets() = 0;
};

// Text with line breaks delivered as one paste of the shape the target's
// editor family takes.
enum class StructuralPasteShape { PlainText, Paragraphs, LineBreaks, SlateFragment };

// What a structural paste sent: nothing (and why), or one paste whose
// rich-text form held `html_bytes` bytes (0 for plain text).
struct StructuralPasteSent {
  bool sent = false;
  std::size_t html_bytes = 0;
  std::string error;
};

// The paste waits 30 ms between putting its content on the clipboard and
// Ctrl+V, and `settle` after Ctrl+V (plain pauses, not bounded by the
// caller's deadline); an empty text is a Delete key followed by `settle`.
class StructuralPaste {
 public:
  virtual ~StructuralPaste() = default;
  virtual bool available() const = 0;
  virtual StructuralPasteSent paste(std::string_view text, StructuralPasteShape shape,
                                    std::chrono::milliseconds settle) = 0;
};

// A key and its modifiers as the keyboard hook matches it.
struct KeyChord {
  std::uint16_t virtual_key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const KeyChord&) const = default;
};

// The keyboard hook's modes, written by the mode methods.
struct HookModes {
  bool macro_mode = false;
  bool tab_intercept_active = false;
  bool tab_navigation_ready = false;
  bool dareduziv_key_active = false;
  std::uint16_t dareduziv_vk = 0;
  bool dareduziv_ctrl = false;
  bool dareduziv_shift = false;
  bool dareduziv_alt = false;
  KeyChord next_field{0x09, false, false, false};
  KeyChord previous_field{0x09, false, true, false};
  bool operator==(const HookModes&) const = default;
};

class KeyboardHookModes {
 public:
  virtual ~KeyboardHookModes() = default;
  virtual HookModes modes() const = 0;
  virtual void setModes(const HookModes& modes) = 0;
};

class RefreshKeyboardHook {
 public:
  virtual ~RefreshKeyboardHook() = default;
  // Installs the hook while any mode needs it, removes it otherwise.
  virtual void refresh() = 0;
};

class SetProbeTabOverride {
 public:
  virtual ~SetProbeTabOverride() = default;
  virtual void setOverride(bool on) = 0;
};

// The overlay host's windows and modes, as the target-window logic reads
// them.
class OverlayHostState {
 public:
  virtual ~OverlayHostState() = default;
  virtual std::optional<WindowId> overlayHostWindow() const = 0;
  virtual bool ehrScratchpadMode() const = 0;
};

// Whether the scratchpad holds the keyboard focus the overlay granted it.
class ScratchpadKeyboardFocus {
 public:
  virtual ~ScratchpadKeyboardFocus() = default;
  virtual bool granted() const = 0;
};

// The seams a method reaches, not owned.
struct AutomationSeams {
  ScratchpadService& scratchpad;
  BrowserTextEdit& browser_edit;
  StructuralPaste& structural_paste;
  KeyboardHookModes& hook_modes;
  RefreshKeyboardHook& refresh_hook;
  SetProbeTabOverride& probe_tab_override;
  OverlayHostState& overlay;
  ScratchpadKeyboardFocus& scratchpad_focus;
};

// The null forms together, for the program until the real ones exist.
class NullSeams {
 public:
  explicit NullSeams(NativeLog& log);
  ~NullSeams();
  NullSeams(const NullSeams&) = delete;
  NullSeams& operator=(const NullSeams&) = delete;
  AutomationSeams seams();

 private:
  struct Forms;
  std::unique_ptr<Forms> forms_;
};

}  // namespace runner::text_automation
