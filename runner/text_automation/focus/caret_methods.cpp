// The caret methods: a collapsed caret at a document offset, the selection
// collapsed onto its end, and the format attributes of the selection. A
// move counts only once the caret reads back where it was asked to be.
#include <cstdlib>
#include <map>
#include <string>

#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/focus/focus_area.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/reads/surface_classification.h"
#include "runner/text_automation/selection/automation_selection_environment.h"
#include "runner/text_automation/text_log.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

// How far a caret may read back from the offset asked for: a browser or
// toolkit may settle it next to a character it treats as one with its
// neighbour.
constexpr int kToleratedDrift = 2;

MethodResult CaretUnsupported() {
  return MethodResult::error("UNSUPPORTED", "Focused element does not support caret movement via UI Automation");
}

MethodResult CollapseFailed() { return MethodResult::error("COLLAPSE_FAILED", "Could not collapse selection to end"); }

// The caret's document offset, read from the element that holds it.
std::optional<int> CaretInDocument(AutomationContext& context, const EditingDocument& document,
                                   const Element& element) {
  // The caret counts within the element's own text, so it goes through the document before it can
  // be compared with a position. An element outside the document gives nullopt, like an unreadable
  // caret.
  const std::optional<int> caret = context.accessibility.caretOffset(element);
  if (!caret) return std::nullopt;
  return document.toDocument(element, *caret);
}

// Sets the caret at the document offset and reads it back: the offset it
// reads back as, nullopt when it could not be set or read.
std::optional<int> PlaceCaret(AutomationContext& context, const Element& host, const Element& focused, int position) {
  // Read afresh on each attempt, so that the position is mapped through the text as it stands now
  // and not as the caller saw it.
  const std::optional<EditingDocument> document = EditingDocument::Read(context.accessibility, host);
  if (!document) return std::nullopt;
  // A position outside 0..length has no target, and the caret is left where it is.
  const std::optional<ElementOffset> target = document->toElement(position);
  if (!target) return std::nullopt;
  const bool moved = context.accessibility.setCaretOffset(target->element, target->offset);
  context.log.NativeLogPrintf("[UIAutomation] Move caret: requested=%d, moved=%d", position, moved ? 1 : 0);
  if (!moved) return std::nullopt;
  // The read-back goes through a second read, since pieces taken before the move may no longer
  // match the elements.
  const std::optional<EditingDocument> after = EditingDocument::Read(context.accessibility, host);
  if (!after) return std::nullopt;
  // The element the caret was set in is asked first; the focused one serves when that gives no
  // offset in the document.
  if (const std::optional<int> read = CaretInDocument(context, *after, target->element)) return read;
  return CaretInDocument(context, *after, focused);
}

// Moves the caret to a position counted over the whole editing host. A browser surface is left to
// the browser seam when that is available, and a failure there is final; other fields with a text
// interface get the caret set and read back here. What fits neither route ends in
// CaretUnsupported.
MethodResult moveCaretTo(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto position_read = RequireInt32(std::get<const ChannelMap*>(map), "position", "Missing 'position' argument");
  if (const MethodResult* error = ArgumentError(position_read)) return *error;
  const int position = std::get<std::int32_t>(position_read);

  const FocusTarget target = ResolveFocusTarget(context, "moveCaretTo");
  context.log.NativeLogPrintf("[UIAutomation] moveCaretTo: %d", position);
  if (!target.ready) return CaretUnsupported();

  // Asked for after ResolveFocusTarget, so the focused element is looked up in the window that is
  // in front at this point.
  const std::optional<WindowId> active = context.windows.activeWindow();
  const Element element = FindFocusedElement(context, active);
  // A password field skips both routes, so this method takes no snapshot of it and does not read
  // its text.
  if (element && !IsPasswordField(context.accessibility, element)) {
    const FocusSnapshot snapshot = ReadFocusSnapshot(context, element, active);
    context.log.NativeLogPrintf("[UIAutomation] moveCaretTo: element ControlType=%d", snapshot.control_type);

    // A browser surface without an available seam falls through to the text route below.
    if (ClassifyFocusSurface(SurfaceInputsOf(snapshot)) && context.seams.browser_edit.available()) {
      context.log.NativeLogPrintf(
          "[UIAutomation] moveCaretTo: browser surface — using browser_text_edit::MoveCaretWithRetry");
      const BrowserEditOutcome outcome = context.seams.browser_edit.moveCaretWithRetry(position);
      const BrowserSelection route = BrowserSelectionOf(outcome);
      context.log.NativeLogPrintf(
          "[UIAutomation] moveCaretTo browser route: ok=%d actual=[%d,%d) drift_tolerated=%d err=%s", route.ok ? 1 : 0,
          route.actual_start, route.actual_end, route.drift_tolerated ? 1 : 0, route.error.c_str());
      if (!outcome.ok) {
        // The seam's own error goes to the caller; the fixed sentence is used only when that is
        // empty.
        return MethodResult::error("BROWSER_MOVE_CARET_FAILED",
                                   outcome.error.empty() ? "browser MoveCaretWithRetry failed" : outcome.error);
      }
      RestoreTargetIfDrifted(context, target.window, "moveCaretTo browser");
      return MethodResult::success(true);
    }

    if (snapshot.interfaces.text) {
      // Positions count over the host, not the focused paragraph: paragraphs "ab" and "cd" form
      // "ab\ncd", where position 4 is offset 1 in the second.
      const Element host = EditingDocument::EditingHostOf(context.accessibility, element);
      const std::optional<EditingDocument> document = EditingDocument::Read(context.accessibility, host);
      // The move is skipped only when no selection is reported: with a range selected, the caret
      // is set even if it already stands at the position. Selections that cannot be read count as
      // none.
      if (document && CaretInDocument(context, *document, element) == position &&
          context.accessibility.selections(element).value_or(std::vector<TextSpan>{}).empty()) {
        context.log.NativeLogPrintf("[UIAutomation] moveCaretTo: caret already at position %d - skipping move",
                                    position);
        return MethodResult::success(true);
      }
      // This only logs. With 5 characters and position 9, PlaceCaret finds no target, both
      // attempts record actual=-1 and the method ends as unsupported, unless the text has grown by
      // then.
      if (document && position > document->length()) {
        context.log.NativeLogPrintf("[UIAutomation] moveCaretTo: position %d out of docText bounds (%d)", position,
                                    document->length());
      }
      // One more try when the first read back too far off; a caret still
      // off after it is no move.
      for (int attempt = 0; document && attempt < 2; ++attempt) {
        const std::optional<int> landed = PlaceCaret(context, host, element, position);
        // For position 10 a read-back of 12 is accepted, while 13 leads to the second attempt or
        // ends the loop. A caret that could not be set or read never counts as moved.
        if (landed && std::abs(*landed - position) <= kToleratedDrift) {
          context.log.NativeLogPrintf("[UIAutomation] TextPattern caret move succeeded!");
          RestoreTargetIfDrifted(context, target.window, "moveCaretTo");
          return MethodResult::success(true);
        }
        context.log.NativeLogPrintf(
            "[UIAutomation] moveCaretTo: drift detected after the move (expected=%d, actual=%d), attempt %d",
            position, landed.value_or(-1), attempt + 1);
      }
    }
  }
  RestoreTargetIfDrifted(context, target.window, "moveCaretTo unsupported");
  return CaretUnsupported();
}

// Puts the caret at the end of the focused element's first selection. It works in that element's
// own offsets, so no EditingDocument is needed, and it succeeds only when both the selection and
// the caret read back as collapsed there.
MethodResult collapseSelectionToEnd(AutomationContext& context, const ChannelValue&) {
  const FocusTarget target = ResolveFocusTarget(context, "collapseSelectionToEnd");
  context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: invoked");
  if (!target.ready) return CollapseFailed();
  const Element element = FindFocusedElement(context, context.windows.activeWindow());
  bool collapsed = false;
  if (!element || !context.accessibility.interfaces(element).text) {
    context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: TextPattern not available");
  } else if (const std::optional<std::vector<TextSpan>> selections = context.accessibility.selections(element);
             !selections) {
    // Selections that cannot be read are a failure, unlike the empty list handled next, which
    // stands for a plain caret.
    context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: no selection ranges found (selCount=%d)", -1);
  } else if (selections->empty()) {
    // A caret without a selection is already collapsed.
    collapsed = context.accessibility.caretOffset(element).has_value();
  } else {
    // The span is kept before the selection is removed, because its end is the caret's target: for
    // [3, 8) the caret goes to 8.
    const TextSpan span = selections->front();
    // For a password field only the length is logged; the selected text is not read.
    if (IsPasswordField(context.accessibility, element)) {
      context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: pre-collapse selLen=%d (protected)",
                                  span.end - span.start);
    } else {
      const std::string selected = context.accessibility.text(element, span.start, span.end).value_or("");
      context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: pre-collapse selLen=%d %s",
                                  span.end - span.start, DescribeTextForLog(selected).c_str());
    }
    // The result is not looked at here: a range that survives shows up in the read-back below.
    context.accessibility.removeSelection(element, 0);
    if (!context.accessibility.setCaretOffset(element, span.end)) {
      context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: Select failed");
    } else {
      const auto after = context.accessibility.selections(element);
      // A range of no length, such as [8, 8), counts as no selection.
      const bool no_range = after && (after->empty() || after->front().start == after->front().end);
      // The caret must stand exactly at the end, without the drift moveCaretTo tolerates; an
      // unreadable caret compares unequal and fails.
      collapsed = no_range && context.accessibility.caretOffset(element) == span.end;
      if (collapsed) context.log.NativeLogPrintf("[UIAutomation] collapseSelectionToEnd: success — post-collapse rangeLen=0");
    }
  }
  // Runs after a failed collapse as well as after a successful one.
  RestoreTargetIfDrifted(context, target.window, "collapseSelectionToEnd");
  return collapsed ? MethodResult::success(true) : CollapseFailed();
}

// The value of one attribute over [start, end): the same in every run, or
// nullopt when it is mixed or cannot be read. A run that does not name it
// holds the toolkit's default.
std::optional<std::string> UniformAttribute(AutomationContext& context, const Element& element, TextSpan range,
                                            const std::string& name, const std::string& fallback) {
  // Holds the first run's value, with which later runs are compared. Over [2, 10), with a run [0,
  // 5) of weight 700 and a run [5, 12) that names none, the second yields the fallback "400" and
  // the answer is nullopt.
  std::optional<std::string> value;
  int offset = range.start;
  // The body runs once even for a collapsed range, which is how a bare caret gets the attributes
  // at its offset.
  do {
    const std::optional<TextAttributeRun> run = context.accessibility.attributesAt(element, offset);
    if (!run) return std::nullopt;
    const auto found = run->attributes.find(name);
    const std::string here = found == run->attributes.end() ? fallback : found->second;
    if (value && *value != here) return std::nullopt;
    value = here;
    // A run that does not reach past the offset would keep the loop on the spot, so the walk ends
    // with the value it has.
    if (run->span.end <= offset) break;
    offset = run->span.end;
  } while (offset < range.end);
  return value;
}

// Reports on the first selection, or on the caret when nothing is selected. An attribute that is
// mixed, unreadable or not understood is left out on its own, so the map may be empty. Without a
// text element, or with no selection or caret to read, the answer is a default ChannelValue
// instead of a map.
ChannelValue getSelectionFormatAttributes(AutomationContext& context, const ChannelValue&) {
  const Element element = FindFocusedElement(context, context.windows.activeWindow());
  if (!element || !context.accessibility.interfaces(element).text) return {};
  const std::optional<std::vector<TextSpan>> selections = context.accessibility.selections(element);
  if (!selections) return {};
  TextSpan range;
  if (!selections->empty()) {
    range = selections->front();
  } else if (const std::optional<int> caret = context.accessibility.caretOffset(element)) {
    // A caret is a collapsed selection: the attributes in force there.
    range = TextSpan{*caret, *caret};
  } else {
    return {};
  }
  ChannelMap attributes;
  if (const auto weight = UniformAttribute(context, element, range, "weight", "400")) {
    char* end = nullptr;
    // The whole string must be a number: "700" is set, while "bold" or "700px" leaves fontWeight
    // out.
    const long parsed = std::strtol(weight->c_str(), &end, 10);
    if (end != weight->c_str() && *end == '\0') attributes.set("fontWeight", static_cast<std::int32_t>(parsed));
  }
  if (const auto style = UniformAttribute(context, element, range, "style", "normal")) {
    // Oblique counts as italic; any other value shared by the whole range gives false.
    attributes.set("isItalic", *style == "italic" || *style == "oblique");
  }
  if (const auto underline = UniformAttribute(context, element, range, "underline", "none")) {
    static const std::map<std::string, std::int32_t> kUnderlineStyles = {
        {"none", 0}, {"single", 1}, {"low", 1}, {"double", 3}, {"error", 11}};
    // A name that is not in the table leaves underlineStyle out rather than reporting 0.
    const auto found = kUnderlineStyles.find(*underline);
    if (found != kUnderlineStyles.end()) attributes.set("underlineStyle", found->second);
  }
  context.log.NativeLogPrintf("[UIAutomation] getSelectionFormatAttributes: %zu attrs returned", attributes.size());
  return attributes;
}

}  // namespace

void addCaretMethods(MethodTable& table) {
  table.add("moveCaretTo", moveCaretTo);
  table.add("collapseSelectionToEnd", collapseSelectionToEnd);
  // This method returns a bare value, so it is wrapped here and reaches the caller as a success
  // even when nothing could be read; the other two build their own MethodResult.
  table.add("getSelectionFormatAttributes", [](AutomationContext& context, const ChannelValue& argument) {
    return MethodResult::success(getSelectionFormatAttributes(context, argument));
  });
}

}  // namespace runner::text_automation
