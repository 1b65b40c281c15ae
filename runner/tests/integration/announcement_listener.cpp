#include "runner/tests/integration/announcement_listener.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

namespace runner::testing {
namespace {

constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kRegistryPath[] = "/org/a11y/atspi/registry";
constexpr char kEvents[] = "org.a11y.atspi.Event.Object";
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";

}  // namespace

AnnouncementListener::AnnouncementListener(const std::string& bus_address)
    : name_(QStringLiteral("announcement-listener-") + QUuid::createUuid().toString(QUuid::Id128)),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(bus_address), name_)) {
  if (!bus_.isConnected()) {
    problem_ = "cannot connect to the accessibility bus";
    return;
  }
  if (!bus_.connect(QString(), QString(), QString::fromUtf8(kEvents), QStringLiteral("StateChanged"), this,
                    SLOT(shown(QDBusMessage)))) {
    problem_ = "cannot listen to the state changes";
    return;
  }
  QDBusMessage registration =
      QDBusMessage::createMethodCall(QString::fromUtf8(kRegistry), QString::fromUtf8(kRegistryPath),
                                     QString::fromUtf8(kRegistry), QStringLiteral("RegisterEvent"));
  registration << QStringLiteral("object:state-changed:showing") << QStringList{} << QString();
  const QDBusMessage answer = bus_.call(registration);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    problem_ = "the registry refused: " + answer.errorMessage().toStdString();
  }
}

AnnouncementListener::~AnnouncementListener() { QDBusConnection::disconnectFromBus(name_); }

void AnnouncementListener::shown(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("showing") || arguments.at(1).toInt() != 1) {
    return;
  }
  // What the object is and says, asked as a screen reader asks it.
  const auto ask = [&](const QString& interface, const QString& method, const QVariantList& args) {
    QDBusMessage question = QDBusMessage::createMethodCall(message.service(), message.path(), interface, method);
    question.setArguments(args);
    return bus_.call(question);
  };
  const QDBusMessage role = ask(QString::fromUtf8(kAccessible), QStringLiteral("GetRoleName"), {});
  if (role.type() != QDBusMessage::ReplyMessage || role.arguments().isEmpty() ||
      role.arguments().at(0).toString() != QStringLiteral("notification")) {
    return;
  }
  const QDBusMessage name = ask(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                {QString::fromUtf8(kAccessible), QStringLiteral("Name")});
  if (name.type() != QDBusMessage::ReplyMessage || name.arguments().isEmpty()) return;
  heard_ << name.arguments().at(0).value<QDBusVariant>().variant().toString();
}

}  // namespace runner::testing
