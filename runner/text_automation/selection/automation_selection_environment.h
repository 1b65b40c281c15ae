#pragma once
// The selection methods' surroundings in the program, over the automation
// context: the focused element of the active window's application and its
// snapshot, its editing document as the field, the browser editing routes
// of the seams, the windowed reads of that document, and the check that the
// target window is still in front when a method ends.
#include <memory>
#include <optional>
#include <string>

#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/reads/text_window.h"
#include "runner/text_automation/selection/document_surface.h"
#include "runner/text_automation/selection/selection_environment.h"

namespace runner::text_automation {

struct AutomationContext;

struct BrowserEditOutcome;

// Details of a browser route as the selection and caret logs and errors
// carry them.
BrowserSelection BrowserSelectionOf(const BrowserEditOutcome& outcome);

// A browser editor whose caret the browser module verifies by position.
bool IsProseMirrorClass(std::string_view class_name);

class AutomationSelectionEnvironment final : public SelectionEnvironment {
 public:
  explicit AutomationSelectionEnvironment(AutomationContext& context);
  ~AutomationSelectionEnvironment() override;

  NativeLog& log() override;
  std::chrono::steady_clock::time_point now() override;
  void rememberForeground() override;
  void restoreTargetIfDrifted(const char* label) override;
  std::optional<SelectionFieldInfo> focusedField() override;
  SelectionSurface* surface() override;
  std::string focusKey() override;
  std::int64_t rootWindowHandle() override;
  BrowserSelection browserSelectByOffsets(int start, int end, const std::u32string* expected,
                                          bool snap_tolerance) override;
  BrowserSelection browserSelectByText(const std::u32string& text, int hint) override;
  BrowserSelection browserReadSelectionOffsets() override;
  void tapArrow(bool right) override;
  void pause(std::chrono::milliseconds duration) override;
  std::optional<FieldWindow> readWindowAroundTarget(int target_start, int target_end, int window_before,
                                                    int window_after, const std::u32string& anchor_text,
                                                    int anchor_ledger_start) override;
  std::optional<FieldWindow> readWindowAroundCaret(int window_before, int window_after) override;

 private:
  // The focused element of the active window's application, read again.
  std::optional<Element> readFocusedElement();
  WindowLog windowLog();

  AutomationContext& context_;
  std::optional<WindowId> foreground_;
  bool field_read_ = false;
  Element focused_;
  std::optional<SelectionFieldInfo> info_;
  std::unique_ptr<DocumentSelectionSurface> surface_;
  std::string focus_key_;
  std::optional<WindowId> root_window_;
};

}  // namespace runner::text_automation
