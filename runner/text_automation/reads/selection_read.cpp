#include "runner/text_automation/reads/selection_read.h"

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

bool ReadSelectionFromText(Accessibility& accessibility, const Element& focused, SelectionInfo& info) {
  info = SelectionInfo{};
  const std::optional<FieldDocument> field = ReadFieldDocument(accessibility, focused);
  if (!field) return false;
  info.document_text = field->document.text();
  if (!field->selection) return false;
  const std::u32string& characters = field->document.characters();
  info.selection_start = field->selection->start;
  info.selection_end = field->selection->end;
  info.selected_text = base::u32_to_utf8(std::u32string_view(characters).substr(
      static_cast<std::size_t>(info.selection_start),
      static_cast<std::size_t>(info.selection_end - info.selection_start)));
  info.valid = true;
  return true;
}

SelectionInfo ReadFocusedSelectionInfo(AutomationContext& context) {
  SelectionInfo info;
  const Element focused = FindFocusedElement(context, context.windows.activeWindow());
  if (focused) ReadSelectionFromText(context.accessibility, focused, info);
  return info;
}

SelectionInfo GetSelectionInfoViaWorker(AutomationContext& context, std::chrono::milliseconds timeout) {
  const AutomationClock::time_point started = context.clock.now();
  context.accessibility.setCallTimeout(timeout);
  SelectionInfo info = ReadFocusedSelectionInfo(context);
  context.accessibility.setCallTimeout(kAccessibilityCallBound);
  if (context.clock.now() - started > timeout) {
    context.log.NativeLogPrintf("[UIAutomation] Selection read worker timeout after %lu ms",
                                static_cast<unsigned long>(timeout.count()));
    return SelectionInfo{};
  }
  return info;
}

}  // namespace runner::text_automation
