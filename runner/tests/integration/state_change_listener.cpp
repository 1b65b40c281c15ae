#include "runner/tests/integration/state_change_listener.h"

#include <QDBusMessage>

namespace runner::testing {

StateChangeListener::StateChangeListener(const std::string& bus_address, const QString& state)
    : state_(state), bus_(bus_address, QStringLiteral("state-listener-")) {
  problem_ = bus_.listen(this, SLOT(changed(QDBusMessage)), QStringLiteral("StateChanged"),
                         QStringLiteral("object:state-changed:") + state);
}

std::vector<StateChange> StateChangeListener::of(const std::string& name, std::size_t from) const {
  std::vector<StateChange> out;
  for (std::size_t i = from; i < heard_.size(); ++i) {
    if (heard_[i].name == name) out.push_back(heard_[i]);
  }
  return out;
}

void StateChangeListener::changed(const QDBusMessage& message) {
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2 || arguments.at(0).toString() != state_) return;
  heard_.push_back(StateChange{bus_.roleOf(message).toStdString(), bus_.nameOf(message).toStdString(),
                               arguments.at(1).toInt() == 1});
}

}  // namespace runner::testing
