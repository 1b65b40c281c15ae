/*
 * Subscribes a test's slot to accessibility events and questions the objects that sent them, over
 * one private D-Bus connection. listen() sets up the subscription; the messages the slot then
 * receives go to roleOf() and nameOf(), which take the sender's address from them and call back
 * through ask(). Those calls block until a reply, an error or the timeout.
 */
#include "runner/tests/integration/bus_events.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QUuid>

namespace runner::testing {
namespace {

// Serves as both the service's name and the interface's name in the RegisterEvent call.
constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kRegistryPath[] = "/org/a11y/atspi/registry";
constexpr char kEvents[] = "org.a11y.atspi.Event.Object";
constexpr char kAccessible[] = "org.a11y.atspi.Accessible";

}  // namespace

// connectToBus() hands back an existing connection when the name is known, so the random suffix
// keeps two listeners apart. name_ must stay declared before bus_, which is built from it.
BusEvents::BusEvents(const std::string& bus_address, const QString& name_prefix)
    : name_(name_prefix + QUuid::createUuid().toString(QUuid::Id128)),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(bus_address), name_)) {}

// Drops Qt's entry for the name; the connection itself closes once bus_, the remaining reference
// here, is destroyed after this body.
BusEvents::~BusEvents() { QDBusConnection::disconnectFromBus(name_); }

std::string BusEvents::listen(QObject* receiver, const char* slot, const QString& signal, const QString& event) {
  if (!bus_.isConnected()) return "cannot connect to the accessibility bus";
  // The empty service and path match every sender and object. Subscribing before the registration
  // means that no event sent right after it is missed.
  if (!bus_.connect(QString(), QString(), QString::fromUtf8(kEvents), signal, receiver, slot)) {
    return "cannot listen to the events " + signal.toStdString();
  }
  QDBusMessage registration =
      QDBusMessage::createMethodCall(QString::fromUtf8(kRegistry), QString::fromUtf8(kRegistryPath),
                                     QString::fromUtf8(kRegistry), QStringLiteral("RegisterEvent"));
  // The argument types make up the call's D-Bus signature (string, string array, string), so the
  // empty ones must be sent too.
  registration << event << QStringList{} << QString();
  const QDBusMessage answer = bus_.call(registration);
  if (answer.type() == QDBusMessage::ErrorMessage) return "the registry refused: " + answer.errorMessage().toStdString();
  return {};
}

QDBusMessage BusEvents::ask(const QDBusMessage& message, const QString& interface, const QString& method,
                            const QVariantList& args) {
  // For a received signal, service() is the sender's bus name and path() the object's, so the
  // question goes to the very object the event came from.
  QDBusMessage question = QDBusMessage::createMethodCall(message.service(), message.path(), interface, method);
  question.setArguments(args);
  return bus_.call(question);
}

QString BusEvents::roleOf(const QDBusMessage& message) {
  const QDBusMessage role = ask(message, QString::fromUtf8(kAccessible), QStringLiteral("GetRoleName"), {});
  if (role.type() != QDBusMessage::ReplyMessage || role.arguments().isEmpty()) return {};
  return role.arguments().at(0).toString();
}

QString BusEvents::nameOf(const QDBusMessage& message) {
  const QDBusMessage name = ask(message, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                {QString::fromUtf8(kAccessible), QStringLiteral("Name")});
  if (name.type() != QDBusMessage::ReplyMessage || name.arguments().isEmpty()) return {};
  // Properties.Get wraps its value in a D-Bus variant, which has to be unwrapped before toString()
  // can yield the text.
  return name.arguments().at(0).value<QDBusVariant>().variant().toString();
}

}  // namespace runner::testing
