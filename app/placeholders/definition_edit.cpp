/*
 * Applies one edited placeholder to the editor text and to the list of positions into that text.
 * Either only the list entry changes, or the old display text is replaced and the entries that
 * start after it shift by the length difference, so text and positions leave together in one
 * result.
 */
#include "app/placeholders/definition_edit.h"

#include <utility>

namespace app {

DefinitionEdit applyDefinitionEdit(TextView text, std::vector<EditorPlaceholder> definitions,
                                   const EditorPlaceholder& old, EditorPlaceholder edited) {
  DefinitionEdit result{.text = Text(text), .definitions = {}, .textChanged = false};
  edited.id = old.id;
  const auto length = static_cast<std::int64_t>(text.size());
  const bool placed = old.start && old.end && *old.start >= 0 && *old.start <= *old.end && *old.end <= length;
  // The bounds test has to come first, because substr throws for a start past the end of the text.
  const bool holdsOld =
      placed && text.substr(static_cast<std::size_t>(*old.start), static_cast<std::size_t>(*old.end - *old.start)) ==
                    old.displayText;
  if (edited.displayText == old.displayText || !holdsOld) {
    edited.start = old.start;
    edited.end = old.end;
    for (EditorPlaceholder& definition : definitions) {
      if (definition.id == old.id) definition = edited;
    }
    result.definitions = std::move(definitions);
    return result;
  }
  const std::int64_t start = *old.start;
  const std::int64_t delta =
      static_cast<std::int64_t>(edited.displayText.size()) - static_cast<std::int64_t>(old.displayText.size());
  result.text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(*old.end - start), edited.displayText);
  result.textChanged = true;
  edited.start = start;
  edited.end = start + static_cast<std::int64_t>(edited.displayText.size());
  for (EditorPlaceholder& definition : definitions) {
    if (definition.id == old.id) {
      definition = edited;
    } else if (definition.start && *definition.start > start) {
      *definition.start += delta;
      if (definition.end) *definition.end += delta;
    }
  }
  result.definitions = std::move(definitions);
  return result;
}

}  // namespace app
