#pragma once
// The focused field's document and its selection in document offsets: the
// editing host's text (embedded children replaced, U+200B left out) and the
// selection or caret of whichever of its elements holds it.
#include <chrono>
#include <memory>
#include <optional>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/automation_clock.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/reads/text_window.h"

namespace runner::text_automation {

struct AutomationContext;

struct FieldDocument {
  EditingDocument document;
  // nullopt when neither a selection nor a caret could be read.
  std::optional<DocumentSelection> selection;
};

// nullopt for a password field or when the text cannot be read.
std::optional<FieldDocument> ReadFieldDocument(Accessibility& accessibility, const Element& focused);

// The same for the element the last read remembered (ReadRememberedFocusSnapshot):
// its editing host is looked up and checked once, later reads take only its
// text and selection, and while the field is watched and unchanged
// (FieldWatch) not even those. Any other element is read as
// ReadFieldDocument reads it.
std::optional<FieldDocument> ReadRememberedFieldDocument(AutomationContext& context, const Element& focused);

// A read field's program sends an event for every change of its text,
// caret or selection, and the focused program for every move of the focus.
// While none came since the field was last read, and that read is younger
// than kWatchedFieldLife, a read of it answers what that read found and asks
// its program nothing: the module polls the focused field once a second for
// minutes after a dictation, and a field nobody touches then costs no call.
// A program that sends no such events is still read afresh that often.
struct FieldWatch {
  std::shared_ptr<bool> changed = std::make_shared<bool>(false);
  std::shared_ptr<bool> focus_moved = std::make_shared<bool>(false);
  Subscription focus_events;
  Subscription text_events;
  Subscription caret_events;
  std::optional<FieldDocument> document;
  AutomationClock::time_point read_at;
};

inline constexpr std::chrono::seconds kWatchedFieldLife{5};

// The focused element for a read: the watched field while the focus has not
// moved since it was read, in the same active window; else
// FindFocusedElement's answer.
Element FindReadFocusedElement(AutomationContext& context, std::optional<WindowId> active_window);

std::optional<DocumentSelection> ReadDocumentSelection(Accessibility& accessibility, const EditingDocument& document,
                                                       const Element& focused);

}  // namespace runner::text_automation
