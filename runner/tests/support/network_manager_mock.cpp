/*
 * Starts a private D-Bus daemon, runs python-dbusmock's NetworkManager template on it, and
 * switches the mocked state by method calls. The constructor works in that order, because the mock
 * needs the bus address, and stops at the first failure with problem_ set. Later calls find the
 * connection again by its name.
 */
#include "runner/tests/support/network_manager_mock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcessEnvironment>

#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";

// Asks politely first and kills after five seconds, so stopping one process can block for about
// ten.
void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

}  // namespace

NetworkManagerMock::NetworkManagerMock() {
  // A bus of the session kind serves as the system bus: only its address
  // matters to the programs that use it.
  bus_.start(QStringLiteral("dbus-daemon"),
             {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
              QStringLiteral("--print-address=1")});
  // The wait also ends when the daemon exits, hence the second look at whether an address line
  // arrived.
  if (!uiruntime::testing::waitUntil([&] { return bus_.canReadLine() || bus_.state() == QProcess::NotRunning; }) ||
      !bus_.canReadLine()) {
    problem_ = "the system bus did not start (dbus-daemon)";
    return;
  }
  address_ = QString::fromUtf8(bus_.readLine()).trimmed();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
  mock_.setProcessEnvironment(environment);
  mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  mock_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                   QStringLiteral("--system"), QStringLiteral("--template"),
                                                   QStringLiteral("networkmanager")});
  QDBusConnection bus = QDBusConnection::connectToBus(address_, connection_name_);
  // Set before the check so that the destructor drops the named connection even if connecting
  // failed.
  connected_ = true;
  if (!bus.isConnected()) {
    problem_ = "the system bus at " + address_.toStdString() + " took no connection";
    return;
  }
  // An early exit of the mock ends the wait too, so ownership of the name is asked once more
  // below.
  const bool owned = uiruntime::testing::waitUntil(
      [&] { return bus.interface()->isServiceRegistered(kService).value() || mock_.state() == QProcess::NotRunning; });
  if (!owned || !bus.interface()->isServiceRegistered(kService).value()) {
    problem_ = "the NetworkManager stand-in did not come up (python3 -m dbusmock --template networkmanager)";
  }
}

NetworkManagerMock::~NetworkManagerMock() {
  if (connected_) QDBusConnection::disconnectFromBus(connection_name_);
  // The mock goes before the bus it is connected to.
  stop(mock_);
  stop(bus_);
}

bool NetworkManagerMock::setState(std::uint32_t state) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop"),
                                                     QStringLiteral("org.freedesktop.DBus.Mock"),
                                                     QStringLiteral("SetGlobalConnectionState"));
  // The unsigned 32-bit type matters, as it is sent as D-Bus type u.
  call << state;
  // Blocks until the answer; an error reply or a timeout gives false.
  const QDBusMessage reply = QDBusConnection(connection_name_).call(call);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace runner::testing
