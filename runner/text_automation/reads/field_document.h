#pragma once
// The focused field's document and its selection in document offsets: the
// editing host's text (embedded children replaced, U+200B left out) and the
// selection or caret of whichever of its elements holds it.
#include <optional>

#include "runner/text_automation/accessibility.h"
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
// text and selection. Any other element is read as ReadFieldDocument reads it.
std::optional<FieldDocument> ReadRememberedFieldDocument(AutomationContext& context, const Element& focused);

std::optional<DocumentSelection> ReadDocumentSelection(Accessibility& accessibility, const EditingDocument& document,
                                                       const Element& focused);

}  // namespace runner::text_automation
