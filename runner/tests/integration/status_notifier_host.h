#pragma once
// A minimal notification area of our own on the session bus: the
// status-notifier watcher that tray icons register with, and the host that
// reads an icon's tool tip, activates it and opens its menu, as a desktop's
// panel does, or reads the menu the item publishes and clicks an entry of
// it, as a panel that draws the menu itself does.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace runner::testing {

class StatusNotifierHost : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)

 public:
  StatusNotifierHost();
  // On the bus at `busAddress` instead (a user's session of the test's own).
  explicit StatusNotifierHost(const QString& busAddress);
  ~StatusNotifierHost() override;
  StatusNotifierHost(const StatusNotifierHost&) = delete;
  StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

  // Takes the watcher's name on the session bus; false when it cannot.
  bool start();

  QStringList registeredItems() const { return items_; }
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

  // The title of the item's tool tip; nothing when it cannot be read.
  std::optional<QString> toolTip(const QString& item) const;
  // A left click on the icon, and a right click (which asks for its menu);
  // false when the item did not take it.
  bool activate(const QString& item) const;
  bool openMenu(const QString& item) const;

  struct MenuEntry {
    int id = 0;
    QString label;
  };
  // The entries of the item's published menu, separators left out; nothing
  // when it publishes none or it cannot be read.
  std::optional<std::vector<MenuEntry>> publishedMenu(const QString& item) const;
  // Tells the item that the entry was chosen; false when it did not take it.
  bool clickPublishedEntry(const QString& item, int id) const;

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
  void RegisterStatusNotifierHost(const QString& service);

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  bool call(const QString& item, const QString& method) const;
  QDBusConnection bus() const;
  std::optional<QString> menuPath(const QString& item) const;

  QStringList items_;
  bool started_ = false;
  // The connection's name when on a bus of its own; empty: the session bus.
  QString connectionName_;
};

}  // namespace runner::testing
