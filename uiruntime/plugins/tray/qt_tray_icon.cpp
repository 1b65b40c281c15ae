#include "uiruntime/plugins/tray/qt_tray_icon.h"

#include <utility>

#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

namespace {

// Qt shows the icon as a StatusNotifierItem exactly when this watcher is on
// the session bus; otherwise in the X11 system tray.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

bool statusNotifierDesktop() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected() && bus.interface() != nullptr && bus.interface()->isServiceRegistered(kWatcherService).value();
}

}  // namespace

QtTrayIcon::QtTrayIcon() : menu_(std::make_unique<QMenu>()) { watch_area(); }

// Qt decides once per process, at its first tray call, whether the
// status-notifier watcher is there, and never looks again: asked before
// a panel comes up, it would never show the icon on it. So Qt is asked
// only once one of the two is there.
bool QtTrayIcon::area_present() const {
  return statusNotifierDesktop() || (x11_trays_ && x11_trays_->tray_owned());
}

void QtTrayIcon::watch_area() {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    watcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcher_.get(),
                     [this] { on_area_changed(); });
  }
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    x11_trays_ = std::make_unique<X11TrayAnnouncements>(std::string(), [this] { on_area_changed(); });
  }
  area_available_ = area_present();
}

void QtTrayIcon::on_area_changed() {
  const bool available = area_present();
  const bool arrived = available && !area_available_;
  area_available_ = available;
  if (arrived && !is_shown()) listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::area_available});
}

// The icon goes first: it refers to the menu it publishes.
QtTrayIcon::~QtTrayIcon() { icon_.reset(); }

void QtTrayIcon::set_icon(const QString& image_path) {
  if (!area_present() || !QSystemTrayIcon::isSystemTrayAvailable()) {
    throw PluginError("the desktop has no notification area");
  }
  if (!QFileInfo::exists(image_path)) throw PluginError("tray icon image not found: " + image_path);
  const QIcon image(image_path);
  if (image.isNull()) throw PluginError("tray icon image cannot be read: " + image_path);
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { on_activated(reason); });
    icon_->setToolTip(tool_tip_);
    // A status-notifier panel draws the item's menu itself from the copy Qt
    // publishes on the bus and sends the chosen entry back, so the menu is
    // handed over there; the X11 tray would pop it up on its own before the
    // module hears the click, so there it stays the module's to open.
    if (statusNotifierDesktop()) icon_->setContextMenu(menu_.get());
  }
  icon_->setIcon(image);
  icon_->show();
}

void QtTrayIcon::set_tool_tip(const QString& text) {
  tool_tip_ = text;
  if (icon_) icon_->setToolTip(text);
}

std::vector<TrayMenuItem> QtTrayIcon::set_context_menu(std::vector<TrayMenuItem> items) {
  menu_->clear();
  for (TrayMenuItem& item : items) {
    item.id = next_item_id_++;
    if (item.kind == TrayMenuItem::Kind::separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(item.label);
    QObject::connect(action, &QAction::triggered, action, [this, id = item.id] {
      listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::menu_item_click, id});
    });
  }
  return items;
}

void QtTrayIcon::pop_up_context_menu() {
  if (!is_shown()) throw PluginError("the tray icon is not shown");
  if (menu_->isEmpty()) return;
  menu_->popup(QCursor::pos());
}

void QtTrayIcon::destroy() {
  if (!icon_) return;
  icon_->hide();
  icon_.reset();
}

bool QtTrayIcon::is_shown() const { return icon_ && icon_->isVisible(); }

ListenerId QtTrayIcon::add_listener(Listeners<TrayIconEvent>::Callback listener) {
  return listeners_.add(std::move(listener));
}

bool QtTrayIcon::remove_listener(ListenerId id) { return listeners_.remove(id); }

void QtTrayIcon::on_activated(QSystemTrayIcon::ActivationReason reason) {
  // Qt reports whole clicks; the press and the release follow each other.
  using Kind = TrayIconEvent::Kind;
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      listeners_.notify(TrayIconEvent{Kind::left_down});
      listeners_.notify(TrayIconEvent{Kind::left_up});
      break;
    case QSystemTrayIcon::Context:
      listeners_.notify(TrayIconEvent{Kind::right_down});
      listeners_.notify(TrayIconEvent{Kind::right_up});
      break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
      break;
  }
}

}  // namespace uiruntime
