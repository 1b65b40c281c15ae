#include "runner/tests/integration/announcement_listener.h"

#include <QDBusMessage>

namespace runner::testing {

AnnouncementListener::AnnouncementListener(const std::string& bus_address)
    : bus_(bus_address, QStringLiteral("announcement-listener-")) {
  problem_ = bus_.listen(this, SLOT(shown(QDBusMessage)), QStringLiteral("StateChanged"),
                         QStringLiteral("object:state-changed:showing"));
}

void AnnouncementListener::shown(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("showing") || arguments.at(1).toInt() != 1) {
    return;
  }
  // What the object is and says, asked as a screen reader asks it.
  if (bus_.roleOf(message) != QStringLiteral("notification")) return;
  heard_ << bus_.nameOf(message);
}

}  // namespace runner::testing
