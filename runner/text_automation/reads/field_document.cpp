#include "runner/text_automation/reads/field_document.h"

#include <algorithm>

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

namespace {

// A page holds many elements; the selection is looked for in the first of
// them only, which hold the user's paragraphs near the top of the host.
constexpr std::size_t kMaxSelectionElements = 256;

std::vector<Element> elementsOf(const EditingDocument& document, const Element& focused) {
  std::vector<Element> elements{focused};
  for (const EditingDocument::Piece& piece : document.pieces()) {
    if (elements.size() >= kMaxSelectionElements) break;
    if (!piece.element) continue;
    const bool seen = std::any_of(elements.begin(), elements.end(),
                                  [&](const Element& known) { return SameElement(known, piece.element); });
    if (!seen) elements.push_back(piece.element);
  }
  return elements;
}

}  // namespace

std::optional<DocumentSelection> ReadDocumentSelection(Accessibility& accessibility, const EditingDocument& document,
                                                       const Element& focused) {
  const std::vector<Element> elements = elementsOf(document, focused);
  std::optional<DocumentSelection> selected;
  for (const Element& element : elements) {
    const auto spans = accessibility.selections(element);
    if (!spans) continue;
    for (const TextSpan& span : *spans) {
      const std::optional<int> start = document.toDocument(element, std::min(span.start, span.end));
      const std::optional<int> end = document.toDocument(element, std::max(span.start, span.end));
      if (!start || !end || *start == *end) continue;
      if (!selected) {
        selected = DocumentSelection{*start, *end};
      } else {
        selected->start = std::min(selected->start, *start);
        selected->end = std::max(selected->end, *end);
      }
    }
  }
  if (selected) return selected;
  // The caret: of the element that holds it (an embedded child's before its
  // host's, which only points at the child).
  for (std::size_t i = elements.size(); i-- > 0;) {
    const Element& element = elements[i];
    if (elements.size() > 1 && i == 0 && SameElement(element, document.host())) continue;
    const std::optional<int> caret = accessibility.caretOffset(element);
    if (!caret || *caret < 0) continue;
    if (const std::optional<int> offset = document.toDocument(element, *caret)) return DocumentSelection{*offset, *offset};
  }
  if (const std::optional<int> caret = accessibility.caretOffset(document.host()); caret && *caret >= 0) {
    if (const std::optional<int> offset = document.toDocument(document.host(), *caret)) {
      return DocumentSelection{*offset, *offset};
    }
  }
  return std::nullopt;
}

std::optional<FieldDocument> ReadRememberedFieldDocument(AutomationContext& context, const Element& focused) {
  Accessibility& accessibility = context.accessibility;
  RememberedFocus* last = context.focus_memo.last.get();
  if (last == nullptr || !focused || !SameElement(last->snapshot.element, focused)) {
    return ReadFieldDocument(accessibility, focused);
  }
  if (last->snapshot.password) return std::nullopt;
  if (!last->host) {
    const Element host = EditingDocument::EditingHostOf(accessibility, focused);
    // An empty host: a password field, never read.
    last->host = host && !IsPasswordField(accessibility, host) ? host : Element();
  }
  if (!*last->host) return std::nullopt;
  std::optional<EditingDocument> document = EditingDocument::ReadCheckedHost(accessibility, *last->host);
  if (!document) return std::nullopt;
  std::optional<DocumentSelection> selection = ReadDocumentSelection(accessibility, *document, focused);
  return FieldDocument{std::move(*document), selection};
}

std::optional<FieldDocument> ReadFieldDocument(Accessibility& accessibility, const Element& focused) {
  if (!focused || IsPasswordField(accessibility, focused)) return std::nullopt;
  const Element host = EditingDocument::EditingHostOf(accessibility, focused);
  std::optional<EditingDocument> document = EditingDocument::Read(accessibility, host);
  if (!document) return std::nullopt;
  std::optional<DocumentSelection> selection = ReadDocumentSelection(accessibility, *document, focused);
  return FieldDocument{std::move(*document), selection};
}

}  // namespace runner::text_automation
