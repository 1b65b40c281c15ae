#pragma once
// The select field's state and key handling for its QML control: items,
// the chosen value, the search, the highlight and the menu's placement.
// The control lays out, moves focus as told and shows the menu in the
// window's overlay; everything it decides on is here.
#include <vector>

#include <QObject>
#include <QVariant>
#include <QVariantList>

#include "app/shell/controls/app_dropdown_logic.h"

namespace app {

class AppDropdownModel : public QObject {
  Q_OBJECT
  // Each item a map {value, label, trailing}.
  Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
  Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(bool searchable MEMBER searchable_ NOTIFY settingsChanged)
  Q_PROPERTY(double fieldHeight MEMBER field_height_ NOTIFY settingsChanged)
  Q_PROPERTY(double maxMenuHeight MEMBER max_menu_height_ NOTIFY settingsChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY itemsChanged)
  Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
  Q_PROPERTY(bool opensUpward READ opensUpward NOTIFY openChanged)
  Q_PROPERTY(double menuMaxHeight READ menuMaxHeight NOTIFY openChanged)
  Q_PROPERTY(QVariantList filteredItems READ filteredItems NOTIFY filterChanged)
  Q_PROPERTY(int highlightedIndex READ highlightedIndex WRITE setHighlightedIndex NOTIFY filterChanged)
  Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY valueChanged)
  Q_PROPERTY(QString selectedTrailing READ selectedTrailing NOTIFY valueChanged)

 public:
  // What the control does after a key.
  enum KeyOutcome { Passed = 0, Consumed = 1, FocusNext = 2, FocusPrevious = 3 };
  Q_ENUM(KeyOutcome)

  explicit AppDropdownModel(QObject* parent = nullptr);

  QVariantList items() const { return items_list_; }
  void setItems(const QVariantList& items);
  QVariant value() const { return value_; }
  void setValue(const QVariant& value);
  QString searchText() const { return search_text_; }
  void setSearchText(const QString& text);
  bool isEnabled() const { return !items_.empty(); }
  bool isOpen() const { return open_; }
  bool opensUpward() const { return placement_.opensUpward; }
  double menuMaxHeight() const { return placement_.maxHeight; }
  QVariantList filteredItems() const;
  int highlightedIndex() const { return highlighted_; }
  void setHighlightedIndex(int index);
  QString selectedLabel() const;
  QString selectedTrailing() const;

  // `laidOut` false while the field or the overlay has no size yet.
  Q_INVOKABLE void open(double fieldTop, double overlayHeight, bool laidOut = true);
  Q_INVOKABLE void close(bool restoreFocus = true);
  Q_INVOKABLE void toggle(double fieldTop, double overlayHeight, bool laidOut = true);
  // A row of the filtered list.
  Q_INVOKABLE void select(int filteredIndex);
  Q_INVOKABLE void moveHighlight(int step);
  // Key-down and key-repeat events only; `fromSearch` when the search box
  // has the focus.
  Q_INVOKABLE int handleKey(int key, int modifiers, bool fromSearch, double fieldTop, double overlayHeight);
  // The list offset that shows the highlight; -1 when it shows already.
  Q_INVOKABLE double scrollTarget(double offset, double viewHeight, double maxExtent) const;

 signals:
  void itemsChanged();
  void valueChanged();
  void settingsChanged();
  void searchTextChanged();
  void openChanged();
  void filterChanged();
  // The user picked an item whose value differs from `value`.
  void changed(const QVariant& value);
  // Focus goes back to the closed field.
  void focusFieldRequested();
  // The highlighted row should be scrolled into view.
  void scrollHighlightRequested();

 private:
  void refilter();

  QVariantList items_list_;
  std::vector<AppDropdownItem> items_;
  QVariant value_;
  bool searchable_ = false;
  double field_height_ = 48;
  double max_menu_height_ = 320;
  QString search_text_;
  bool open_ = false;
  DropdownMenuPlacement placement_;
  DropdownFilter filter_;
  int highlighted_ = -1;
};

}  // namespace app
