/*
 * Supplies a selection method with the focused field, its text and the ways to select in it. The
 * first focusedField() call finds the element, takes its snapshot and, for readable text, builds
 * the document surface; later calls reuse that result. surface() and the two window reads trigger
 * this step themselves, while focusKey() and rootWindowHandle() only report what it stored.
 * rememberForeground() has to run before restoreTargetIfDrifted(), which passes the remembered
 * window on. Browser routes bypass the surface and have their outcomes turned into
 * BrowserSelection.
 */
#include "runner/text_automation/selection/automation_selection_environment.h"

#include "base/ascii.h"
#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/reads/surface_classification.h"

namespace runner::text_automation {
namespace {

constexpr int kVirtualKeyLeft = 0x25;
constexpr int kVirtualKeyRight = 0x27;

}  // namespace

// Copies just the details that are present with the expected type; a missing map, key or type
// leaves the default of BrowserSelection in place. One outcome counts as one attempt.
BrowserSelection BrowserSelectionOf(const BrowserEditOutcome& outcome) {
  BrowserSelection result;
  result.ok = outcome.ok;
  result.error = outcome.error;
  result.attempts = 1;
  if (const uiruntime::ChannelMap* details = outcome.details.map()) {
    // Accepts only a value held as a 32-bit integer; otherwise the target field is left untouched.
    auto number = [&](const char* key, int& into) {
      if (const uiruntime::ChannelValue* value = details->find(key)) {
        if (const std::int32_t* n = value->get<std::int32_t>()) into = *n;
      }
    };
    number("requestedStart", result.requested_start);
    number("requestedEnd", result.requested_end);
    number("actualStart", result.actual_start);
    number("actualEnd", result.actual_end);
    if (const uiruntime::ChannelValue* value = details->find("hresult")) {
      if (const std::string* text = value->string()) result.hresult = *text;
    }
    if (const uiruntime::ChannelValue* value = details->find("driftTolerated")) {
      if (const bool* flag = value->get<bool>()) result.drift_tolerated = *flag;
    }
  }
  return result;
}

// The searched word has 11 letters, so a name of 10 or fewer is rejected before it is lowercased.
// The match ignores case and may lie anywhere, as in "ProseMirror-focused".
bool IsProseMirrorClass(std::string_view class_name) {
  return class_name.size() > 10 && base::ascii_lower(class_name).find("prosemirror") != std::string::npos;
}

AutomationSelectionEnvironment::AutomationSelectionEnvironment(AutomationContext& context) : context_(context) {}
AutomationSelectionEnvironment::~AutomationSelectionEnvironment() = default;

NativeLog& AutomationSelectionEnvironment::log() { return context_.log; }
std::chrono::steady_clock::time_point AutomationSelectionEnvironment::now() { return context_.clock.now(); }

void AutomationSelectionEnvironment::rememberForeground() { foreground_ = context_.windows.activeWindow(); }

void AutomationSelectionEnvironment::restoreTargetIfDrifted(const char* label) {
  context_.RestoreTargetIfDrifted(foreground_, label);
}

// Asks for the active window anew instead of using focused_, so the surface can notice that focus
// has moved since the field was read.
std::optional<Element> AutomationSelectionEnvironment::readFocusedElement() {
  Element focused = FindFocusedElement(context_, context_.windows.activeWindow());
  if (!focused) return std::nullopt;
  return focused;
}

std::optional<SelectionFieldInfo> AutomationSelectionEnvironment::focusedField() {
  if (field_read_) return info_;
  // Set before the lookup so that a failure is remembered too: if no element is focused, later
  // calls return the empty info_ without searching again.
  field_read_ = true;
  Accessibility& accessibility = context_.accessibility;
  // Read once and used for both the lookup and the snapshot, so that the two start from the same
  // window.
  const std::optional<WindowId> active = context_.windows.activeWindow();
  const Element focused = FindFocusedElement(context_, active);
  if (!focused) return std::nullopt;
  focused_ = focused;
  const FocusSnapshot snapshot = ReadFocusSnapshot(context_, focused_, active);
  SelectionFieldInfo info;
  info.control_type = snapshot.control_type;
  info.class_name = snapshot.class_name;
  info.browser_text_pattern = ClassifyFocusSurface(SurfaceInputsOf(snapshot), &info.surface_reason);
  // A password field is treated as having no text, so it gets neither the browser module nor a
  // document surface.
  const bool has_text = snapshot.interfaces.text && !snapshot.password;
  info.browser_module = has_text && snapshot.browser_host && context_.seams.browser_edit.available();
  info.position_mode = IsProseMirrorClass(info.class_name);
  if (has_text) {
    // The document is read from the editing host, which can differ from the focused element;
    // focused_ is still passed on separately for the selection.
    const Element host = EditingDocument::EditingHostOf(accessibility, focused_);
    if (std::optional<EditingDocument> document = EditingDocument::Read(accessibility, host)) {
      surface_ = std::make_unique<DocumentSelectionSurface>(context_, std::move(*document), focused_,
                                                            [this] { return readFocusedElement(); });
    }
  }
  // From here on the field counts as found, even when no document could be read: info_ is then set
  // while surface_ stays null.
  focus_key_ = snapshot.focus_key;
  root_window_ = snapshot.root_window;
  info_ = info;
  return info_;
}

// Called for its side effect of building the surface. The result is null without a focused
// element, for a field without readable text, or when the document read fails; the environment
// keeps ownership.
SelectionSurface* AutomationSelectionEnvironment::surface() {
  focusedField();
  return surface_.get();
}

std::string AutomationSelectionEnvironment::focusKey() { return focus_key_; }

// Prefers the window from the snapshot, falls back to the remembered foreground window, and gives
// 0 when neither is known.
std::int64_t AutomationSelectionEnvironment::rootWindowHandle() {
  const std::optional<WindowId> window = root_window_ ? root_window_ : foreground_;
  return window.value_or(0);
}

BrowserSelection AutomationSelectionEnvironment::browserSelectByOffsets(int start, int end,
                                                                        const std::u32string* expected,
                                                                        bool snap_tolerance) {
  std::optional<std::string> text;
  if (expected) text = base::u32_to_utf8(*expected);
  BrowserSelection result = BrowserSelectionOf(context_.seams.browser_edit.selectRange(start, end, std::move(text), snap_tolerance));
  // A negative start is taken to mean that the route reported no request, so both ends come from
  // the arguments: a call for 4 to 9 then reports 4 and 9.
  if (result.requested_start < 0) {
    result.requested_start = start;
    result.requested_end = end;
  }
  return result;
}

// The requested range is not filled in here, because the caller knows only the text and a hint,
// not the offsets.
BrowserSelection AutomationSelectionEnvironment::browserSelectByText(const std::u32string& text, int hint) {
  return BrowserSelectionOf(context_.seams.browser_edit.selectByText(base::u32_to_utf8(text), hint));
}

BrowserSelection AutomationSelectionEnvironment::browserReadSelectionOffsets() {
  return BrowserSelectionOf(context_.seams.browser_edit.readSelectionOffsets());
}

// Sent without modifiers, since a held Shift would extend the selection instead of moving the
// caret.
void AutomationSelectionEnvironment::tapArrow(bool right) {
  context_.keys.pressKey(right ? kVirtualKeyRight : kVirtualKeyLeft, KeyModifiers{});
}

void AutomationSelectionEnvironment::pause(std::chrono::milliseconds duration) { context_.pause(duration); }

std::optional<FieldWindow> AutomationSelectionEnvironment::readWindowAroundTarget(
    int target_start, int target_end, int window_before, int window_after, const std::u32string& anchor_text,
    int anchor_ledger_start) {
  if (!surface()) return std::nullopt;
  const EditingDocument& document = surface_->document();
  // The characters come from the document kept by the surface, while the selection is read again
  // on each call.
  std::optional<TextWindow> read = ReadTextWindowAroundTarget(
      document.characters(), ReadDocumentSelection(context_.accessibility, document, focused_), target_start,
      target_end, window_before, window_after, anchor_text, anchor_ledger_start, windowLog());
  if (!read) return std::nullopt;
  FieldWindow window;
  window.text = read->text;
  // With slice_start 100 and 50 characters the range is 100 to 150, and a selection at 120 to 125
  // becomes 20 to 25 inside the window.
  window.range = {read->slice_start, read->slice_start + static_cast<int>(read->text.size())};
  // This read gives the selection in document offsets.
  window.selection_start = read->selection_start - read->slice_start;
  window.selection_end = read->selection_end - read->slice_start;
  window.clipped_start = read->clipped_start;
  window.clipped_end = read->clipped_end;
  window.target_offset = read->target_offset_in_slice;
  return window;
}

std::optional<FieldWindow> AutomationSelectionEnvironment::readWindowAroundCaret(int window_before,
                                                                                 int window_after) {
  if (!surface()) return std::nullopt;
  const EditingDocument& document = surface_->document();
  // Kept in a variable because it is needed twice: to place the window, and below to turn the
  // window's own offsets into document offsets.
  const std::optional<DocumentSelection> selection = ReadDocumentSelection(context_.accessibility, document, focused_);
  std::optional<TextWindow> read =
      ReadLocalTextWindow(document.characters(), selection, window_before, window_after, windowLog());
  if (!read) return std::nullopt;
  FieldWindow window;
  window.text = read->text;
  // The local window's offsets count from its own start, which lies as far
  // before the selection as the selection lies inside it.
  const int start = selection ? selection->start - read->selection_start : 0;
  // If the selection starts at 120 in the document and at 20 in the window, start is 100 and 50
  // characters end the range at 150. Without a selection the range begins at 0.
  window.range = {start, start + static_cast<int>(read->text.size())};
  window.selection_start = read->selection_start;
  window.selection_end = read->selection_end;
  window.clipped_start = read->clipped_start;
  window.clipped_end = read->clipped_end;
  return window;
}

WindowLog AutomationSelectionEnvironment::windowLog() {
  // The line goes through "%s" so that a percent sign in it is printed and not read as a format.
  // The lambda holds this, so it must not outlive the environment.
  return [this](const char* line) { context_.log.NativeLogPrintf("%s", line); };
}

}  // namespace runner::text_automation
