#include "runner/tests/integration/text_change_listener.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

namespace runner::testing {
namespace {

constexpr char kRegistry[] = "org.a11y.atspi.Registry";
constexpr char kRegistryPath[] = "/org/a11y/atspi/registry";
constexpr char kEvents[] = "org.a11y.atspi.Event.Object";

}  // namespace

TextChangeListener::TextChangeListener(const std::string& bus_address)
    : name_(QStringLiteral("text-change-listener-") + QUuid::createUuid().toString(QUuid::Id128)),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(bus_address), name_)) {
  if (!bus_.isConnected()) {
    problem_ = "cannot connect to the accessibility bus";
    return;
  }
  if (!bus_.connect(QString(), QString(), QString::fromUtf8(kEvents), QStringLiteral("TextChanged"), this,
                    SLOT(announced(QDBusMessage)))) {
    problem_ = "cannot listen to the text changes";
    return;
  }
  QDBusMessage registration =
      QDBusMessage::createMethodCall(QString::fromUtf8(kRegistry), QString::fromUtf8(kRegistryPath),
                                     QString::fromUtf8(kRegistry), QStringLiteral("RegisterEvent"));
  registration << QStringLiteral("object:text-changed") << QStringList{} << QString();
  const QDBusMessage answer = bus_.call(registration);
  if (answer.type() == QDBusMessage::ErrorMessage) {
    problem_ = "the registry refused: " + answer.errorMessage().toStdString();
  }
}

TextChangeListener::~TextChangeListener() { QDBusConnection::disconnectFromBus(name_); }

void TextChangeListener::announced(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 4) return;
  heard_ << arguments.at(3).value<QDBusVariant>().variant().toString();
}

}  // namespace runner::testing
