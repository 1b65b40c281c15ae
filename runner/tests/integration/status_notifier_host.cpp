#include "runner/tests/integration/status_notifier_host.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusReply>
#include <QDBusVariant>

namespace runner::testing {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// An item is "service" (its object at the usual path) or "service/path".
std::pair<QString, QString> itemAddress(const QString& item) {
  const qsizetype slash = item.indexOf(u'/');
  if (slash < 0) return {item, kItemPath};
  return {item.left(slash), item.mid(slash)};
}

}  // namespace

StatusNotifierHost::StatusNotifierHost() = default;

StatusNotifierHost::~StatusNotifierHost() {
  if (!started_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kWatcherPath);
  bus.unregisterService(kWatcherService);
}

bool StatusNotifierHost::start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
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
  const auto [service, path] = itemAddress(item);
  QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get.setArguments({kItemInterface, QStringLiteral("ToolTip")});
  const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get);
  if (!reply.isValid()) return std::nullopt;
  // (icon name, icon pixmaps a(iiay), title, description)
  const QDBusArgument tip = qvariant_cast<QDBusArgument>(reply.value().variant());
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

bool StatusNotifierHost::call(const QString& item, const QString& method) const {
  const auto [service, path] = itemAddress(item);
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, kItemInterface, method);
  message.setArguments({0, 0});
  const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
  if (reply.type() == QDBusMessage::ErrorMessage) qWarning("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace runner::testing
