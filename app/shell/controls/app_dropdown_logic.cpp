#include "app/shell/controls/app_dropdown_logic.h"

#include <algorithm>

namespace app {

DropdownFilter refilterDropdown(const std::vector<AppDropdownItem>& items, const QVariant& value,
                                const QString& searchText) {
  const QString query = searchText.trimmed().toLower();
  DropdownFilter out;
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const AppDropdownItem& item = items[static_cast<std::size_t>(i)];
    if (!query.isEmpty()) {
      const QString folded = item.foldedLabel.isEmpty() ? item.label.toLower() : item.foldedLabel;
      if (!folded.contains(query)) continue;
    }
    if (chosen < 0 && value.isValid() && item.value == value) chosen = static_cast<int>(out.filtered.size());
    out.filtered.push_back(i);
  }
  if (!out.filtered.empty()) out.highlightedIndex = chosen < 0 ? 0 : chosen;
  return out;
}

int moveDropdownHighlight(int highlightedIndex, int count, int step) {
  if (count <= 0) return highlightedIndex;
  int start = highlightedIndex;
  if (start < 0) start = step > 0 ? -1 : count;
  return std::clamp(start + step, 0, count - 1);
}

DropdownMenuPlacement placeDropdownMenu(int filteredCount, bool searchable, double fieldHeight,
                                        double maxMenuHeight, std::optional<DropdownFieldGeometry> geometry) {
  const int rows = filteredCount > 0 ? filteredCount : 1;
  const double search = searchable ? std::max(0.0, fieldHeight) : 0.0;
  const double cap = std::max(0.0, maxMenuHeight);
  const double desired = std::clamp(rows * kDropdownRowHeight + kDropdownListPadding + search, 0.0, cap);
  if (!geometry) return DropdownMenuPlacement{false, desired};
  const double below = geometry->overlayHeight - geometry->fieldTop - geometry->fieldHeight - kDropdownMenuGap -
                       kDropdownEdgeMargin;
  const double above = geometry->fieldTop - kDropdownMenuGap - kDropdownEdgeMargin;
  const bool upward = desired > below && above > below;
  const double space = std::max(0.0, upward ? above : below);
  return DropdownMenuPlacement{upward, std::clamp(desired, 0.0, space)};
}

std::optional<double> dropdownScrollTarget(int highlightedIndex, double offset, double viewHeight,
                                           double maxExtent) {
  if (highlightedIndex < 0) return std::nullopt;
  const double rowTop = highlightedIndex * kDropdownRowHeight;
  double target = 0;
  if (rowTop < offset) {
    target = rowTop;
  } else if (rowTop + kDropdownRowHeight > offset + viewHeight) {
    target = rowTop + kDropdownRowHeight - viewHeight;
  } else {
    return std::nullopt;
  }
  return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

}  // namespace app
