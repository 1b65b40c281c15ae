#include "runner/tests/integration/focus_listener.h"

#include <QDBusMessage>

namespace runner::testing {

FocusListener::FocusListener(const std::string& bus_address) : bus_(bus_address, QStringLiteral("focus-listener-")) {
  problem_ = bus_.listen(this, SLOT(changed(QDBusMessage)), QStringLiteral("StateChanged"),
                         QStringLiteral("object:state-changed:focused"));
}

std::string FocusListener::since(std::size_t from) const {
  std::string out;
  for (std::size_t i = from; i < heard_.size(); ++i) {
    if (!out.empty()) out += " | ";
    out += heard_[i].role + ": " + heard_[i].name;
  }
  return out;
}

void FocusListener::changed(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("focused") || arguments.at(1).toInt() != 1) {
    return;
  }
  heard_.push_back(Heard{bus_.roleOf(message).toStdString(), bus_.nameOf(message).toStdString()});
}

}  // namespace runner::testing
