#pragma once
// What the text writes read from the focused field: the element itself, what
// kind of surface it is, its selection as document offsets, and the edits
// made through its editable text. Every read is one bounded accessibility
// call; a failed read is "unknown" and only disables what needed it. A
// password field's text is never read. What the focused-field reads
// remember of the element (its snapshot, its editing host) serves the
// writes too.
#include <chrono>
#include <optional>
#include <string>

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/write/insert_decisions.h"

namespace runner::text_automation {

// The focused element of the application that owns the active window.
Element FocusedWriteElement(AutomationContext& context);

struct WriteField {
  Element element;  // null without a focused element
  std::optional<Role> role;
  int control_type = 0;
  Interfaces interfaces;
  bool password = false;
  InsertSurface surface;
};

// The surface of `element` (flags all false for none): browser for a
// browser host (a web document among its ancestors, or a browser's
// toolkit); edit_like never (no native edit control on this desktop); word
// when it offers text; own_process for this program's own fields or while
// the in-app text target is active.
WriteField ProbeWriteField(AutomationContext& context, const Element& element);

// The selection of the field in its editing host's document.
struct FieldSelection {
  bool valid = false;
  std::u32string document;
  int start = 0;
  int end = 0;
  bool collapsed() const { return start == end; }
};

FieldSelection ReadFieldSelection(AutomationContext& context, const Element& element);
// The selection check of a write: the focused field read under the
// selection worker's bound (80 ms); invalid when it overran.
FieldSelection BoundedSelectionCheck(AutomationContext& context);
// The editing host's document text; nullopt when it cannot be read.
std::optional<std::u32string> ReadFieldText(AutomationContext& context, const Element& element);

// Selects document [start, end) of the field and reads the selection back:
// true only when it reads back as asked.
bool SelectDocumentRange(AutomationContext& context, const Element& element, int start, int end);

// Waits up to `bound` for `landed`, reading again every poll interval.
bool WaitForLanding(AutomationContext& context, const std::function<bool()>& landed, std::chrono::milliseconds bound);

// After a paste's landing wait: a target that has not read the clipboard
// yet has not handled the keys, and the user's clipboard put back now would
// be what it pastes (the next write's text, once that is on the clipboard).
// Waits up to kPasteFetchWait for the read; true once the clipboard was
// read. `what` names the paste in the log.
bool AwaitPasteFetch(AutomationContext& context, const char* what);
inline constexpr std::chrono::milliseconds kPasteFetchWait{4000};

// The field's text stands where the selection was.
inline constexpr std::chrono::milliseconds kLandingWait{1000};
inline constexpr int kLandingSlack = 2;

}  // namespace runner::text_automation
