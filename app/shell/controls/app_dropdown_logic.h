#pragma once
// The select field's pure rules: which options a search leaves, where the
// keyboard highlight goes, how the option menu is placed against the field
// and the window, and how far the list scrolls to show the highlight.
#include <optional>
#include <vector>

#include <QString>
#include <QVariant>

namespace app {

struct AppDropdownItem {
  QVariant value;
  QString label;
  // Text of the badge drawn after the label; empty for none.
  QString trailing;
  // The label lower-cased, kept so that a keystroke does not fold every
  // label again; folded on the fly when empty.
  QString foldedLabel;
};

inline constexpr double kDropdownRowHeight = 40;
inline constexpr double kDropdownMenuGap = 4;
inline constexpr double kDropdownEdgeMargin = 8;
// The list's 3 px padding above and below.
inline constexpr double kDropdownListPadding = 6;

struct DropdownFilter {
  // Indexes into the items, in their order.
  std::vector<int> filtered;
  int highlightedIndex = -1;
};

// The search text trimmed and lower-cased, matched as plain text against
// the lower-cased labels; the highlight starts on the chosen value's row,
// else on the first row.
DropdownFilter refilterDropdown(const std::vector<AppDropdownItem>& items, const QVariant& value,
                                const QString& searchText);

// The highlight after one step (+1 or -1) in a list of `count` rows; from
// none, Down lands on the first row and Up on the last.
int moveDropdownHighlight(int highlightedIndex, int count, int step);

struct DropdownFieldGeometry {
  double fieldTop = 0;
  double fieldHeight = 0;
  double overlayHeight = 0;
};

struct DropdownMenuPlacement {
  bool opensUpward = false;
  double maxHeight = 0;
  bool operator==(const DropdownMenuPlacement&) const = default;
};

// `geometry` is none while the field or the overlay has not been laid out.
DropdownMenuPlacement placeDropdownMenu(int filteredCount, bool searchable, double fieldHeight,
                                        double maxMenuHeight, std::optional<DropdownFieldGeometry> geometry);

// The list offset that shows the highlighted row, or none when it shows.
std::optional<double> dropdownScrollTarget(int highlightedIndex, double offset, double viewHeight,
                                           double maxExtent);

}  // namespace app
