#include "runner/tests/integration/own_accessibility_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUuid>
#include <QVariant>

#include <csignal>
#include <vector>

#include <signal.h>

#include "runner/tests/fakes/private_bus.h"
#include "runner/tests/integration/host_program.h"

namespace runner::testing {

namespace {

QDBusMessage statusCall(const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", QString::fromLatin1(method));
  // Never a launcher of the bus's own choosing (see the constructor).
  call.setAutoStartService(false);
  return call;
}

}  // namespace

OwnAccessibilityBus::OwnAccessibilityBus(const QString& session)
    : connection_name_(QStringLiteral("own-a11y-session-") + QUuid::createUuid().toString(QUuid::Id128)) {
  if (session.isEmpty()) {
    own_session_ = std::make_unique<PrivateBus>();
    session_address_ = own_session_->address();
  } else {
    session_address_ = session;
  }
  if (session_address_.isEmpty()) {
    problem_ = "the launcher's session bus did not start";
    return;
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DBUS_SESSION_BUS_ADDRESS", session_address_);
  environment.insert("XDG_RUNTIME_DIR", runtime_.path());
  environment.remove("AT_SPI_BUS_ADDRESS");
  launcher_.setProcessEnvironment(environment);
  launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
  QDBusConnection bus = QDBusConnection::connectToBus(session_address_, connection_name_);
  // Asked without starting a launcher of the bus's own choosing: while
  // ours has not taken the name yet, the bus would start one, whose
  // accessibility bus takes the desktop's socket (and removes it at its
  // end), and ours, finding the name taken, would end.
  QDBusMessage getAddress =
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  getAddress.setAutoStartService(false);
  const bool answered = waitUntil([&] {
    const QDBusMessage reply = bus.call(getAddress);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      address_ = reply.arguments().at(0).toString().toStdString();
    }
    return !address_.empty() || launcher_.state() == QProcess::NotRunning;
  });
  if (!answered || address_.empty()) problem_ = "the bus launcher gave no accessibility bus";
}

OwnAccessibilityBus::~OwnAccessibilityBus() {
  QDBusConnection::disconnectFromBus(connection_name_);
  const std::vector<ProcessIdentity> started = launcher_.processId() > 0
                                                   ? descendantsOf(static_cast<pid_t>(launcher_.processId()))
                                                   : std::vector<ProcessIdentity>();
  launcher_.terminate();
  if (!launcher_.waitForFinished(static_cast<int>(kHostDeadline.count()))) launcher_.kill();
  // Its bus and the registry on it, should they outlive the launcher.
  for (const ProcessIdentity& process : started) {
    if (stillRunning(process)) ::kill(process.pid, SIGTERM);
  }
}

std::optional<bool> OwnAccessibilityBus::status(const char* name) {
  QDBusMessage get = statusCall("Get");
  get << QStringLiteral("org.a11y.Status") << QString::fromLatin1(name);
  const QDBusMessage reply = QDBusConnection(connection_name_).call(get);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

bool OwnAccessibilityBus::setScreenReaderEnabled(bool enabled) {
  QDBusMessage set = statusCall("Set");
  set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
      << QVariant::fromValue(QDBusVariant(enabled));
  const QDBusMessage reply = QDBusConnection(connection_name_).call(set);
  return reply.type() == QDBusMessage::ReplyMessage && status("ScreenReaderEnabled") == enabled;
}

bool OwnAccessibilityBus::kill() {
  // Only a daemon under a launcher still running: with none, every
  // process would count as its descendant, another desktop's bus too.
  if (launcher_.state() != QProcess::Running || launcher_.processId() <= 0) return false;
  std::optional<ProcessIdentity> daemon;
  for (const ProcessIdentity& process : descendantsOf(static_cast<pid_t>(launcher_.processId()))) {
    if (QFileInfo(executableOf(process.pid)).fileName() == "dbus-daemon") daemon = process;
  }
  if (!daemon || ::kill(daemon->pid, SIGKILL) != 0) return false;
  return waitUntil([&] { return !stillRunning(*daemon); });
}

}  // namespace runner::testing
