#include "runner/tests/integration/unlocked_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <utility>

#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

// Asked without starting a daemon of the bus's own choosing.
QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
  message.setAutoStartService(false);
  message.setArguments(arguments);
  return message;
}

// Whether the default collection is there and unlocked.
bool defaultCollectionUnlocked(QDBusConnection& bus) {
  if (!bus.interface()->isServiceRegistered(kSecrets).value()) return false;
  const QDBusReply<QDBusObjectPath> collection =
      bus.call(secretsCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                           QStringLiteral("ReadAlias"), {QStringLiteral("default")}));
  if (!collection.isValid() || collection.value().path() == QStringLiteral("/")) return false;
  const QDBusReply<QDBusVariant> locked = bus.call(
      secretsCall(collection.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}));
  return locked.isValid() && !locked.value().variant().toBool();
}

}  // namespace

UnlockedKeyring::UnlockedKeyring(QProcessEnvironment environment) : environment_(std::move(environment)) {
  if (bus_.address().isEmpty()) return;
  environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
  daemon_.setProcessEnvironment(environment_);
  daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon_.start(QStringLiteral("gnome-keyring-daemon"),
                {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
  if (!daemon_.waitForStarted()) return;
  // The password is read up to the end of the input.
  daemon_.write("keyring-of-the-test");
  daemon_.closeWriteChannel();
  QDBusConnection bus = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("unlocked-keyring"));
  ready_ = bus.isConnected() && uiruntime::testing::waitUntil([&] {
             return daemon_.state() == QProcess::Running && defaultCollectionUnlocked(bus);
           });
  QDBusConnection::disconnectFromBus(QStringLiteral("unlocked-keyring"));
}

UnlockedKeyring::~UnlockedKeyring() {
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(static_cast<int>(uiruntime::testing::kEventDeadline.count()))) daemon_.kill();
  }
}

}  // namespace runner::testing
