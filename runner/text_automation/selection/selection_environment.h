#pragma once
// What the three selection methods need from the rest of the text
// automation besides the focused field's ranges: the focused element's
// description and classification, the browser text-edit module's selection
// routines, the windowed reads, the target window's focus check and a
// clock. The host builds it from the automation context; tests script it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "runner/text_automation/selection/selection_surface.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

// The focused element as the selection methods choose their strategies by.
struct SelectionFieldInfo {
  int control_type = 0;
  std::string class_name;
  // A native edit control (CR LF counted as one) and a word-processor
  // document window; neither exists on this desktop, so both stay false.
  bool edit_like = false;
  bool word_document = false;
  // A browser editor reached through its text interface, and why.
  bool browser_text_pattern = false;
  std::string surface_reason;
  // Handled by the browser text-edit module instead of the text strategies.
  bool browser_module = false;
  // The module verifies a caret by its position rather than by its text.
  bool position_mode = false;
};

// The outcome of one of the browser module's selection routines.
struct BrowserSelection {
  bool ok = false;
  std::string error;
  std::string hresult;
  int requested_start = -1;
  int requested_end = -1;
  int actual_start = -1;
  int actual_end = -1;
  bool snap_repaired = false;
  bool text_ok = false;
  int attempts = 0;
  // A collapsed caret that landed one position early was accepted.
  bool drift_tolerated = false;
};

// A window of the field's text read around the caret or a target.
struct FieldWindow {
  std::u32string text;
  // The window's document range.
  TextRange range;
  // The selection, window-local.
  int selection_start = 0;
  int selection_end = 0;
  bool clipped_start = false;
  bool clipped_end = false;
  // The target's window-local start, for a read around a target.
  std::optional<int> target_offset;
};

class SelectionEnvironment {
 public:
  virtual ~SelectionEnvironment() = default;

  virtual NativeLog& log() = 0;
  virtual std::chrono::steady_clock::time_point now() = 0;

  // The target window in front when the call began, and the check at its
  // end that brings it back when the focus drifted.
  virtual void rememberForeground() = 0;
  virtual void restoreTargetIfDrifted(const char* label) = 0;

  // The focused element; nullopt when there is none.
  virtual std::optional<SelectionFieldInfo> focusedField() = 0;
  // Its text as ranges; null when it has no text interface. Owned by the
  // environment, valid until the call ends.
  virtual SelectionSurface* surface() = 0;
  // The focus key and root window of the focused element.
  virtual std::string focusKey() = 0;
  virtual std::int64_t rootWindowHandle() = 0;

  // The browser text-edit module's routines (4 attempts, 60 ms apart).
  // setSelection selects by offsets with snap tolerance in a ProseMirror
  // editor, setSelectionByText never.
  virtual BrowserSelection browserSelectByOffsets(int start, int end, const std::u32string* expected,
                                                  bool snap_tolerance) = 0;
  virtual BrowserSelection browserSelectByText(const std::u32string& text, int hint) = 0;
  virtual BrowserSelection browserReadSelectionOffsets() = 0;
  // One press of the Left or Right arrow, without modifiers.
  virtual void tapArrow(bool right) = 0;
  virtual void pause(std::chrono::milliseconds duration) = 0;

  // The windowed reads: around a target range (drift corrected by the
  // anchor) and around the caret.
  virtual std::optional<FieldWindow> readWindowAroundTarget(int target_start, int target_end, int window_before,
                                                            int window_after, const std::u32string& anchor_text,
                                                            int anchor_ledger_start) = 0;
  virtual std::optional<FieldWindow> readWindowAroundCaret(int window_before, int window_after) = 0;
};

}  // namespace runner::text_automation
