#pragma once
// The focused field's editing document as the selection strategies' field:
// ranges are document offsets, read from one snapshot of the document taken
// when the call began (a selection changes no text), selections are set on
// and read back from the elements the document maps them to.
#include <functional>
#include <optional>

#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/selection/selection_surface.h"

namespace runner::text_automation {

struct AutomationContext;

class DocumentSelectionSurface final : public SelectionSurface {
 public:
  // `focused` is the element focused when the call began; `current_focus`
  // reads the focused element again (an empty element when it cannot).
  DocumentSelectionSurface(AutomationContext& context, EditingDocument document, Element focused,
                           std::function<std::optional<Element>()> current_focus);

  std::optional<int> documentLength() override;
  std::optional<std::u32string> textOf(TextRange range) override;
  std::optional<TextRange> findText(TextRange within, std::u32string_view needle) override;
  bool select(TextRange range) override;
  std::optional<TextRange> selection() override;
  bool scrollIntoView(TextRange range) override;
  std::optional<bool> focusUnchanged() override;
  void logFocusSummary(const char* label, const char* phase, const char* reason_tag) override;
  void pause(std::chrono::milliseconds duration) override;

  const EditingDocument& document() const { return document_; }

 private:
  // Where a range's start lies: the piece that holds the character there
  // (the later one at a boundary between two pieces).
  std::optional<ElementOffset> startPosition(int doc_offset) const;

  AutomationContext& context_;
  EditingDocument document_;
  Element focused_;
  std::function<std::optional<Element>()> current_focus_;
};

}  // namespace runner::text_automation
