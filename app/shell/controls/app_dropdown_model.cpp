#include "app/shell/controls/app_dropdown_model.h"

#include <QVariantMap>

namespace app {

AppDropdownModel::AppDropdownModel(QObject* parent) : QObject(parent) {}

void AppDropdownModel::setItems(const QVariantList& items) {
  items_list_ = items;
  items_.clear();
  for (const QVariant& entry : items) {
    const QVariantMap map = entry.toMap();
    const QString label = map.value(QStringLiteral("label")).toString();
    items_.push_back(AppDropdownItem{map.value(QStringLiteral("value")), label,
                                     map.value(QStringLiteral("trailing")).toString(), label.toLower()});
  }
  emit itemsChanged();
  emit valueChanged();
  refilter();
  if (items_.empty() && open_) close(false);
}

void AppDropdownModel::setValue(const QVariant& value) {
  if (value_ == value) return;
  value_ = value;
  emit valueChanged();
  emit filterChanged();
}

void AppDropdownModel::setSearchText(const QString& text) {
  if (search_text_ == text) return;
  search_text_ = text;
  emit searchTextChanged();
  refilter();
  if (open_) emit scrollHighlightRequested();
}

QVariantList AppDropdownModel::filteredItems() const {
  QVariantList out;
  for (int index : filter_.filtered) {
    const AppDropdownItem& item = items_[static_cast<std::size_t>(index)];
    out.append(QVariantMap{{QStringLiteral("value"), item.value},
                           {QStringLiteral("label"), item.label},
                           {QStringLiteral("trailing"), item.trailing},
                           {QStringLiteral("chosen"), value_.isValid() && item.value == value_}});
  }
  return out;
}

void AppDropdownModel::setHighlightedIndex(int index) {
  if (highlighted_ == index) return;
  highlighted_ = index;
  emit filterChanged();
}

QString AppDropdownModel::selectedLabel() const {
  for (const AppDropdownItem& item : items_) {
    if (value_.isValid() && item.value == value_) return item.label;
  }
  return QString();
}

QString AppDropdownModel::selectedTrailing() const {
  for (const AppDropdownItem& item : items_) {
    if (value_.isValid() && item.value == value_) return item.trailing;
  }
  return QString();
}

void AppDropdownModel::refilter() {
  filter_ = refilterDropdown(items_, value_, search_text_);
  highlighted_ = filter_.highlightedIndex;
  emit filterChanged();
}

void AppDropdownModel::open(double fieldTop, double overlayHeight, bool laidOut) {
  if (!isEnabled() || open_) return;
  search_text_.clear();
  emit searchTextChanged();
  refilter();
  std::optional<DropdownFieldGeometry> geometry;
  if (laidOut) geometry = DropdownFieldGeometry{fieldTop, field_height_, overlayHeight};
  placement_ = placeDropdownMenu(static_cast<int>(filter_.filtered.size()), searchable_, field_height_,
                                 max_menu_height_, geometry);
  open_ = true;
  emit openChanged();
  emit scrollHighlightRequested();
}

void AppDropdownModel::close(bool restoreFocus) {
  if (!open_) return;
  open_ = false;
  emit openChanged();
  if (restoreFocus) emit focusFieldRequested();
}

void AppDropdownModel::toggle(double fieldTop, double overlayHeight, bool laidOut) {
  if (!isEnabled()) return;
  if (open_) {
    close(true);
  } else {
    emit focusFieldRequested();
    open(fieldTop, overlayHeight, laidOut);
  }
}

void AppDropdownModel::select(int filteredIndex) {
  if (filteredIndex < 0 || filteredIndex >= static_cast<int>(filter_.filtered.size())) return;
  const QVariant picked = items_[static_cast<std::size_t>(filter_.filtered[static_cast<std::size_t>(filteredIndex)])].value;
  close(true);
  emit focusFieldRequested();
  if (!(value_.isValid() && picked == value_)) emit changed(picked);
}

void AppDropdownModel::moveHighlight(int step) {
  const int count = static_cast<int>(filter_.filtered.size());
  if (count == 0) return;
  setHighlightedIndex(moveDropdownHighlight(highlighted_, count, step));
  emit scrollHighlightRequested();
}

int AppDropdownModel::handleKey(int key, int modifiers, bool fromSearch, double fieldTop, double overlayHeight) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!open_) {
    if (enter || key == Qt::Key_Space || key == Qt::Key_Down) {
      open(fieldTop, overlayHeight);
      return Consumed;
    }
    return Passed;
  }
  switch (key) {
    case Qt::Key_Escape: close(true); return Consumed;
    case Qt::Key_Down: moveHighlight(+1); return Consumed;
    case Qt::Key_Up: moveHighlight(-1); return Consumed;
    case Qt::Key_Space:
      if (fromSearch) return Passed;
      [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (highlighted_ >= 0 && highlighted_ < static_cast<int>(filter_.filtered.size())) select(highlighted_);
      return Consumed;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      close(false);
      return (key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) != 0) ? FocusPrevious : FocusNext;
    default: return Passed;
  }
}

double AppDropdownModel::scrollTarget(double offset, double viewHeight, double maxExtent) const {
  return dropdownScrollTarget(highlighted_, offset, viewHeight, maxExtent).value_or(-1);
}

}  // namespace app
