#include "runner/text_automation/write/write_field.h"

#include <unistd.h>

#include <algorithm>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/focus_snapshot.h"
#include "runner/text_automation/reads/selection_read.h"
#include "runner/text_automation/reads/surface_classification.h"

namespace runner::text_automation {
namespace {

constexpr std::chrono::milliseconds kLandingPoll{10};

}  // namespace

Element FocusedWriteElement(AutomationContext& context) {
  return FindFocusedElement(context, context.windows.activeWindow());
}

WriteField ProbeWriteField(AutomationContext& context, const Element& element) {
  WriteField field;
  field.element = element;
  field.surface.own_process = context.target.in_app_text_target_active;
  if (!element) return field;
  // The field the reads looked at a moment before is the same object with
  // the same role, interfaces and class: its remembered snapshot serves.
  const FocusSnapshot snapshot = ReadRememberedFocusSnapshot(context, element, context.windows.activeWindow());
  field.role = snapshot.role;
  field.control_type = snapshot.control_type;
  field.interfaces = snapshot.interfaces;
  field.password = snapshot.password;
  InsertSurface& s = field.surface;
  s.class_name = snapshot.class_name;
  s.browser = snapshot.browser_host;
  // A native edit control (its own edit messages, CR LF counted as one):
  // none on this desktop, as the reads and the selection methods take it.
  s.edit_like = false;
  s.text_pattern = field.interfaces.text;
  s.word = s.text_pattern && !s.edit_like;
  s.slate = IsSlateEditorClassName(s.class_name);
  s.wysihtml5 = IsWysihtml5ClassName(s.class_name);
  s.br_mode = IsComposeNoteEditorClass(s.class_name);
  s.own_process = s.own_process || context.accessibility.processId(element) == static_cast<int>(getpid());
  return field;
}

std::optional<std::u32string> ReadFieldText(AutomationContext& context, const Element& element) {
  if (std::optional<FieldDocument> read = ReadRememberedFieldDocument(context, element)) {
    return read->document.characters();
  }
  return std::nullopt;
}

FieldSelection ReadFieldSelection(AutomationContext& context, const Element& element) {
  FieldSelection selection;
  std::optional<FieldDocument> read = ReadRememberedFieldDocument(context, element);
  if (!read || !read->selection) return selection;
  selection.valid = true;
  selection.document = read->document.characters();
  selection.start = read->selection->start;
  selection.end = read->selection->end;
  return selection;
}

FieldSelection BoundedSelectionCheck(AutomationContext& context) {
  const SelectionInfo info = GetSelectionInfoViaUiaWorker(context);
  FieldSelection selection;
  if (!info.valid) return selection;
  selection.valid = true;
  selection.document = base::utf8_to_u32(info.document_text);
  selection.start = info.selection_start;
  selection.end = info.selection_end;
  return selection;
}

bool SelectDocumentRange(AutomationContext& context, const Element& element, int start, int end) {
  if (!element) return false;
  Accessibility& accessibility = context.accessibility;
  const Element host = EditingDocument::EditingHostOf(accessibility, element);
  const std::optional<EditingDocument> document = EditingDocument::Read(accessibility, host);
  if (!document) return false;
  const std::optional<ElementOffset> from = document->toElement(start);
  const std::optional<ElementOffset> to = document->toElement(end);
  if (!from || !to || !SameElement(from->element, to->element)) return false;
  const TextSpan span{from->offset, to->offset};
  // A field without a selection has none to change: one is added.
  if (!accessibility.setSelection(from->element, 0, span) && !accessibility.addSelection(from->element, span)) {
    return false;
  }
  const FieldSelection back = ReadFieldSelection(context, element);
  return back.valid && back.start == start && back.end == end;
}

bool AwaitPasteFetch(AutomationContext& context, const char* what) {
  if (context.clipboard.textFetched()) return true;
  context.log.NativeLogPrintf(
      "[UIAutomation] %s: the target has not read the paste yet; the clipboard stays until it does (at most %lld ms)",
      what, static_cast<long long>(kPasteFetchWait.count()));
  if (context.waitUntil([&] { return context.clipboard.textFetched(); }, kPasteFetchWait)) return true;
  context.log.NativeLogPrintf("[UIAutomation] %s: the target never read the paste", what);
  return false;
}

bool WaitForLanding(AutomationContext& context, const std::function<bool()>& landed, std::chrono::milliseconds bound) {
  if (landed()) return true;
  AutomationClock::time_point next = context.clock.now() + kLandingPoll;
  bool seen = false;
  context.waitUntil(
      [&] {
        if (context.clock.now() < next) return false;
        next = context.clock.now() + kLandingPoll;
        seen = landed();
        return seen;
      },
      bound);
  return seen || landed();
}

}  // namespace runner::text_automation
