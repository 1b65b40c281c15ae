#include "runner/tests/integration/status_notifier_host.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace runner::testing {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// An item is "service" (its object at the usual path) or "service/path".
std::pair<QString, QString> itemAddress(const QString& item) {
  const qsizetype slash = item.indexOf(u'/');
  if (slash < 0) return {item, kItemPath};
  return {item.left(slash), item.mid(slash)};
}

// A property of the item; nothing when it cannot be read.
std::optional<QVariant> itemProperty(QDBusConnection bus, const QString& item, const QString& name) {
  const auto [service, path] = itemAddress(item);
  QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get.setArguments({kItemInterface, name});
  const QDBusReply<QDBusVariant> reply = bus.call(get);
  if (!reply.isValid()) return std::nullopt;
  return reply.value().variant();
}

// One node of a published menu's layout, (id, properties, children as
// variants of nodes), and the nodes below it.
void readMenuNode(const QDBusArgument& node, std::vector<StatusNotifierHost::MenuEntry>& entries) {
  int id = 0;
  QVariantMap properties;
  node.beginStructure();
  node >> id >> properties;
  if (id != 0 && properties.value(QStringLiteral("type")).toString() != QStringLiteral("separator")) {
    entries.push_back({id, properties.value(QStringLiteral("label")).toString()});
  }
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    readMenuNode(qvariant_cast<QDBusArgument>(child.variant()), entries);
  }
  node.endArray();
  node.endStructure();
}

}  // namespace

StatusNotifierHost::StatusNotifierHost() = default;

StatusNotifierHost::StatusNotifierHost(const QString& busAddress)
    : connectionName_(QStringLiteral("status-notifier-host-") + QString::number(reinterpret_cast<quintptr>(this))) {
  QDBusConnection::connectToBus(busAddress, connectionName_);
}

StatusNotifierHost::~StatusNotifierHost() {
  if (started_) {
    QDBusConnection connection = bus();
    connection.unregisterObject(kWatcherPath);
    connection.unregisterService(kWatcherService);
  }
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

QDBusConnection StatusNotifierHost::bus() const {
  return connectionName_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName_);
}

bool StatusNotifierHost::start() {
  QDBusConnection bus = this->bus();
  if (!bus.isConnected()) return false;
  if (!bus.registerObject(kWatcherPath, this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties)) {
    return false;
  }
  started_ = bus.registerService(kWatcherService);
  if (!started_) bus.unregisterObject(kWatcherPath);
  return started_;
}

void StatusNotifierHost::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
  // An item may name only its object path; its bus name is then the caller.
  const QString item = service.startsWith(u'/') ? message.service() + service : service;
  if (items_.contains(item)) return;
  items_.append(item);
  Q_EMIT StatusNotifierItemRegistered(item);
}

void StatusNotifierHost::RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

std::optional<QString> StatusNotifierHost::toolTip(const QString& item) const {
  const std::optional<QVariant> value = itemProperty(bus(), item, QStringLiteral("ToolTip"));
  if (!value) return std::nullopt;
  // (icon name, icon pixmaps a(iiay), title, description)
  const QDBusArgument tip = qvariant_cast<QDBusArgument>(*value);
  QString icon;
  QString title;
  QString description;
  tip.beginStructure();
  tip >> icon;
  tip.beginArray();
  while (!tip.atEnd()) {
    int width = 0;
    int height = 0;
    QByteArray pixels;
    tip.beginStructure();
    tip >> width >> height >> pixels;
    tip.endStructure();
  }
  tip.endArray();
  tip >> title >> description;
  tip.endStructure();
  return title;
}

bool StatusNotifierHost::activate(const QString& item) const { return call(item, QStringLiteral("Activate")); }

bool StatusNotifierHost::openMenu(const QString& item) const { return call(item, QStringLiteral("ContextMenu")); }

std::optional<QString> StatusNotifierHost::menuPath(const QString& item) const {
  const std::optional<QVariant> value = itemProperty(bus(), item, QStringLiteral("Menu"));
  if (!value) return std::nullopt;
  const QString menu = qvariant_cast<QDBusObjectPath>(*value).path();
  if (menu.isEmpty() || menu == QStringLiteral("/NO_DBUSMENU")) return std::nullopt;
  return menu;
}

std::optional<std::vector<StatusNotifierHost::MenuEntry>> StatusNotifierHost::publishedMenu(
    const QString& item) const {
  const auto menu = menuPath(item);
  if (!menu) return std::nullopt;
  const QString service = itemAddress(item).first;
  // A panel first says the menu is about to show, then reads its layout.
  QDBusMessage aboutToShow = QDBusMessage::createMethodCall(service, *menu, kMenuInterface, QStringLiteral("AboutToShow"));
  aboutToShow.setArguments({0});
  bus().call(aboutToShow);
  QDBusMessage layout = QDBusMessage::createMethodCall(service, *menu, kMenuInterface, QStringLiteral("GetLayout"));
  layout.setArguments({0, -1, QStringList{}});
  const QDBusMessage reply = bus().call(layout);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return std::nullopt;
  std::vector<MenuEntry> entries;
  readMenuNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), entries);
  return entries;
}

bool StatusNotifierHost::clickPublishedEntry(const QString& item, int id) const {
  const auto menu = menuPath(item);
  if (!menu) return false;
  QDBusMessage event =
      QDBusMessage::createMethodCall(itemAddress(item).first, *menu, kMenuInterface, QStringLiteral("Event"));
  event.setArguments({id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))),
                      QVariant::fromValue(0u)});
  const QDBusMessage reply = bus().call(event);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool StatusNotifierHost::call(const QString& item, const QString& method) const {
  const auto [service, path] = itemAddress(item);
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, kItemInterface, method);
  message.setArguments({0, 0});
  const QDBusMessage reply = bus().call(message);
  if (reply.type() == QDBusMessage::ErrorMessage) qWarning("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace runner::testing
