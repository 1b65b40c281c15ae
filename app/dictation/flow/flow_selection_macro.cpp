/*
 * Turns a selection that contains {{label}} tokens into a placeholder session at revision 0, with
 * the first placeholder active.
 */
#include "app/dictation/flow/flow_selection_macro.h"

#include <vector>

#include "app/dictation/flow/flow_template_fields.h"

namespace app {

std::optional<PlaceholderSession> macroFromSelection(const FocusedTextInfo& info) {
  if (info->selectionStart == info->selectionEnd) return std::nullopt;
  const Text selected = info->selectedText();
  // Parsed with base 0, so placeholder offsets count from the start of the selected text, and
  // anchorOffset carries the selection's position. For "BP {{bp}}" selected at 40, the token is 3
  // to 9 and the anchor 40, which puts the token at 43 in the document.
  const auto tokens = parseTemplateFields(selected, 0);
  if (tokens.empty()) return std::nullopt;
  std::vector<Shared<Placeholder>> placeholders;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    placeholders.push_back(Shared<Placeholder>::make(PlaceholderFields{.index = static_cast<std::int64_t>(i),
                                                                        .label = tokens[i].label,
                                                                        .start = tokens[i].start,
                                                                        .end = tokens[i].end}));
  }
  return PlaceholderSession({.sourceText = selected,
                             .text = selected,
                             .placeholders = List<Shared<Placeholder>>(std::move(placeholders)),
                             .activeIndex = 0,
                             .anchorOffset = info->selectionStart,
                             .revision = 0});
}

}  // namespace app
