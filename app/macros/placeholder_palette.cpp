/*
 * Filters a fixed table of entries into the visible list and keeps a highlighted index into that
 * list. Each change of query rebuilds the list and then clamps the index, which the arrow keys and
 * the pointer move within range.
 */
#include "app/macros/placeholder_palette.h"

#include <algorithm>

namespace app {

const std::array<PlaceholderPaletteEntry, 3>& placeholderPaletteEntries() {
  static const std::array<PlaceholderPaletteEntry, 3> entries = {
      PlaceholderPaletteEntry{"/text", "Text Field", "Add a text input placeholder", PlaceholderType::text},
      PlaceholderPaletteEntry{"/dropdown", "Dropdown", "Add a dropdown with options", PlaceholderType::dropdown},
      PlaceholderPaletteEntry{"/number", "Number", "Add a numeric input", PlaceholderType::number},
  };
  return entries;
}

void PlaceholderPaletteList::setQuery(const QString& query) {
  const QString q = query.toLower();
  visible_.clear();
  for (const PlaceholderPaletteEntry& e : placeholderPaletteEntries()) {
    if (e.command.toLower().contains(q) || e.label.toLower().contains(q) || e.description.toLower().contains(q)) {
      visible_.push_back(e);
    }
  }
  // With highlight 2 and one entry left, last is 0 and the highlight drops to 0. The max keeps it
  // at 0, not -1, when nothing matches.
  const int last = std::max(0, static_cast<int>(visible_.size()) - 1);
  highlighted_ = std::min(highlighted_, last);
}

void PlaceholderPaletteList::moveSelection(bool down) {
  const int n = static_cast<int>(visible_.size());
  if (n == 0) return;
  // Adding n before taking 1 avoids a negative remainder: with 3 rows, up from row 0 gives (0 + 2)
  // % 3 = 2.
  highlighted_ = down ? (highlighted_ + 1) % n : (highlighted_ + n - 1) % n;
}

void PlaceholderPaletteList::hover(int index) {
  if (index >= 0 && index < static_cast<int>(visible_.size())) highlighted_ = index;
}

std::optional<PlaceholderPaletteEntry> PlaceholderPaletteList::chooseHighlighted() const {
  if (visible_.empty()) return std::nullopt;
  return visible_[static_cast<std::size_t>(highlighted_)];
}

}  // namespace app
