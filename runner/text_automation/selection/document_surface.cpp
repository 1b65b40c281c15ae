#include "runner/text_automation/selection/document_surface.h"

#include <algorithm>

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/field_document.h"
#include "runner/text_automation/reads/surface_classification.h"

namespace runner::text_automation {

DocumentSelectionSurface::DocumentSelectionSurface(AutomationContext& context, EditingDocument document,
                                                   Element focused,
                                                   std::function<std::optional<Element>()> current_focus)
    : context_(context),
      document_(std::move(document)),
      focused_(std::move(focused)),
      current_focus_(std::move(current_focus)) {}

std::optional<int> DocumentSelectionSurface::documentLength() { return document_.length(); }

std::optional<std::u32string> DocumentSelectionSurface::textOf(TextRange range) {
  if (range.start < 0 || range.end < range.start || range.end > document_.length()) return std::nullopt;
  return document_.characters().substr(range.start, range.end - range.start);
}

std::optional<TextRange> DocumentSelectionSurface::findText(TextRange within, std::u32string_view needle) {
  if (needle.empty() || within.start < 0 || within.end < within.start || within.end > document_.length()) {
    return std::nullopt;
  }
  std::u32string_view scope(document_.characters().data() + within.start, within.end - within.start);
  const std::size_t at = scope.find(needle);
  if (at == std::u32string_view::npos) return std::nullopt;
  const int start = within.start + static_cast<int>(at);
  return TextRange{start, start + static_cast<int>(needle.size())};
}

std::optional<ElementOffset> DocumentSelectionSurface::startPosition(int doc_offset) const {
  for (const EditingDocument::Piece& piece : document_.pieces()) {
    if (!piece.element) continue;  // a line break between blocks
    if (piece.doc_start <= doc_offset && doc_offset < piece.doc_start + piece.length) {
      if (std::optional<ElementOffset> inside = document_.toElement(doc_offset);
          inside && SameElement(inside->element, piece.element)) {
        return inside;
      }
      // The earlier piece's end: the same place at this piece's start.
      if (doc_offset == piece.doc_start) return ElementOffset{piece.element, piece.element_start};
    }
  }
  return document_.toElement(doc_offset);
}

bool DocumentSelectionSurface::select(TextRange range) {
  Accessibility& accessibility = context_.accessibility;
  if (range.start == range.end) {
    std::optional<ElementOffset> caret = document_.toElement(range.start);
    return caret && accessibility.setCaretOffset(caret->element, caret->offset);
  }
  std::optional<ElementOffset> from = startPosition(range.start);
  std::optional<ElementOffset> to = document_.toElement(range.end);
  // A selection is set on one element; one that spans two elements' text
  // is left to the strategies that follow.
  if (!from || !to || !SameElement(from->element, to->element)) return false;
  const TextSpan span{from->offset, to->offset};
  return accessibility.setSelection(from->element, 0, span) || accessibility.addSelection(from->element, span);
}

std::optional<TextRange> DocumentSelectionSurface::selection() {
  const std::optional<DocumentSelection> read =
      ReadDocumentSelection(context_.accessibility, document_, focused_ ? focused_ : document_.host());
  if (!read) return std::nullopt;
  return TextRange{read->start, read->end};
}

// The text interface's scroll of a substring, asked of the element that
// holds the range's start (up to the range's end when the same element
// holds it, else that one place). A toolkit that does not implement it
// answers false, which the caller logs before it selects all the same.
bool DocumentSelectionSurface::scrollIntoView(TextRange range) {
  const std::optional<ElementOffset> from = startPosition(range.start);
  if (!from || !from->element) return false;
  const std::optional<ElementOffset> to = document_.toElement(range.end);
  const int end = to && SameElement(to->element, from->element) ? std::max(to->offset, from->offset) : from->offset;
  return context_.accessibility.scrollSubstringTo(from->element, TextSpan{from->offset, end});
}

std::optional<bool> DocumentSelectionSurface::focusUnchanged() {
  if (!focused_ || !current_focus_) return true;
  std::optional<Element> now = current_focus_();
  if (!now || !*now) return std::nullopt;
  return SameElement(focused_, *now);
}

void DocumentSelectionSurface::logFocusSummary(const char* label, const char* phase, const char* reason_tag) {
  LogFocusSummary(context_, focused_, label, phase, reason_tag);
}

void DocumentSelectionSurface::pause(std::chrono::milliseconds duration) { context_.pause(duration); }

}  // namespace runner::text_automation
