#include "runner/tests/integration/accessibility_bus_name.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QUuid>

namespace runner::testing {
namespace {

class Launcher : public QObject {
 public:
  explicit Launcher(QString address) : address_(std::move(address)) {}
  const QString& address() const { return address_; }

 private:
  QString address_;
};

class BusAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
 public:
  explicit BusAdaptor(Launcher* launcher) : QDBusAbstractAdaptor(launcher), launcher_(launcher) {}
 public slots:
  QString GetAddress() { return launcher_->address(); }

 private:
  Launcher* launcher_;
};

class StatusAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
  Q_PROPERTY(bool IsEnabled READ isEnabled)
  Q_PROPERTY(bool ScreenReaderEnabled READ screenReaderEnabled)
 public:
  explicit StatusAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  bool isEnabled() const { return true; }
  bool screenReaderEnabled() const { return false; }
};

}  // namespace

AccessibilityBusName::AccessibilityBusName(const QString& session, const std::string& bus)
    : connection_name_(QStringLiteral("accessibility-bus-name-") + QUuid::createUuid().toString(QUuid::Id128)) {
  if (bus.empty()) {
    problem_ = "the desktop's accessibility bus has no address";
    return;
  }
  QDBusConnection connection = QDBusConnection::connectToBus(session, connection_name_);
  if (!connection.isConnected()) {
    problem_ = "the session bus " + session.toStdString() + " could not be reached";
    return;
  }
  auto launcher = std::make_unique<Launcher>(QString::fromStdString(bus));
  new BusAdaptor(launcher.get());
  new StatusAdaptor(launcher.get());
  if (!connection.registerObject(QStringLiteral("/org/a11y/bus"), launcher.get(), QDBusConnection::ExportAdaptors)) {
    problem_ = "the launcher's object could not be registered";
    return;
  }
  if (!connection.registerService(QStringLiteral("org.a11y.Bus"))) {
    problem_ = "org.a11y.Bus could not be owned: " + connection.lastError().message().toStdString();
    return;
  }
  launcher_ = std::move(launcher);
}

AccessibilityBusName::~AccessibilityBusName() {
  {
    QDBusConnection connection(connection_name_);
    if (connection.isConnected()) {
      connection.unregisterService(QStringLiteral("org.a11y.Bus"));
      connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
    }
  }
  QDBusConnection::disconnectFromBus(connection_name_);
}

}  // namespace runner::testing

#include "accessibility_bus_name.moc"
