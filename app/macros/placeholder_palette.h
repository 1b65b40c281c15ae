#pragma once
// The "Insert placeholder" palette's list: the three placeholder types,
// narrowed by what was typed after the slash, with a highlighted row that
// the arrow keys move round and Enter, Tab or a click chooses.
#include <array>
#include <optional>
#include <vector>

#include <QString>

#include "app/store/enums/macro_enums.h"

namespace app {

struct PlaceholderPaletteEntry {
  QString command;
  QString label;
  QString description;
  PlaceholderType type = PlaceholderType::text;
};

const std::array<PlaceholderPaletteEntry, 3>& placeholderPaletteEntries();

class PlaceholderPaletteList {
 public:
  PlaceholderPaletteList() { setQuery({}); }

  // Keeps the entries whose command, label or description holds the query
  // (case-blind); the highlight is clamped to the last one left.
  void setQuery(const QString& query);
  // Round the visible entries; nothing when none is visible.
  void moveSelection(bool down);
  // The pointer over a visible row.
  void hover(int index);
  std::optional<PlaceholderPaletteEntry> chooseHighlighted() const;

  int highlighted() const { return highlighted_; }
  const std::vector<PlaceholderPaletteEntry>& visibleEntries() const { return visible_; }

 private:
  int highlighted_ = 0;
  std::vector<PlaceholderPaletteEntry> visible_;
};

}  // namespace app
