/*
 * Registers for text-changed events on the given bus and collects the text from each signal.
 */
#include "runner/tests/integration/text_change_listener.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace runner::testing {

TextChangeListener::TextChangeListener(const std::string& bus_address)
    : bus_(bus_address, QStringLiteral("text-change-listener-")) {
  problem_ = bus_.listen(this, SLOT(announced(QDBusMessage)), QStringLiteral("TextChanged"),
                         QStringLiteral("object:text-changed"));
}

void TextChangeListener::announced(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  // The text is the fourth argument, wrapped in a D-Bus variant, so a message with fewer than four
  // is dropped before at(3).
  if (arguments.size() < 4) return;
  heard_ << arguments.at(3).value<QDBusVariant>().variant().toString();
}

}  // namespace runner::testing
