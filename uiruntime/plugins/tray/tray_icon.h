#pragma once
// The notification-area icon: image, tool tip, a context menu whose items
// the plug-in numbers, and the mouse presses and menu clicks on it.
#include <vector>

#include <QString>

#include "uiruntime/plugins/listeners.h"

namespace uiruntime {

struct TrayMenuItem {
  enum class Kind { normal, separator };

  Kind kind = Kind::normal;
  // The caller's name for the item; the plug-in never looks at it.
  QString key;
  QString label;
  // Given by the plug-in when the menu is set; clicks are reported with it.
  int id = 0;

  bool operator==(const TrayMenuItem&) const = default;
};

struct TrayIconEvent {
  // area_available: the desktop's notification area came up after the
  // icon could not be shown for want of one (a panel started after the
  // program); set_icon may now succeed.
  enum class Kind { left_down, left_up, right_down, right_up, menu_item_click, area_available };

  Kind kind = Kind::left_down;
  // The clicked item's id (menu_item_click only).
  int item_id = 0;

  bool operator==(const TrayIconEvent&) const = default;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  // Sets the image and shows the icon. Throws PluginError when the desktop
  // has no notification area or the image cannot be read.
  virtual void set_icon(const QString& image_path) = 0;
  virtual void set_tool_tip(const QString& text) = 0;
  // Replaces the menu; answers the items with their identifiers (distinct
  // within one menu, separators included).
  virtual std::vector<TrayMenuItem> set_context_menu(std::vector<TrayMenuItem> items) = 0;
  virtual void pop_up_context_menu() = 0;
  // Removes the icon; nothing when it is not shown. It may be set again.
  virtual void destroy() = 0;
  virtual bool is_shown() const = 0;

  virtual ListenerId add_listener(Listeners<TrayIconEvent>::Callback listener) = 0;
  virtual bool remove_listener(ListenerId id) = 0;
};

}  // namespace uiruntime
