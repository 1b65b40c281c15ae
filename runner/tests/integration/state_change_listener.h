#pragma once
// What a screen reader hears of one state of the objects on an
// accessibility bus ("checked", "selected", "expanded"): it registers for
// that state's changes, as a screen reader does (so that the programs on
// the bus send them), and keeps each change with the role and name of the
// object it came from, in order.
#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "runner/tests/integration/bus_events.h"

class QDBusMessage;

namespace runner::testing {

struct StateChange {
  std::string role;
  std::string name;
  bool on = false;
};

class StateChangeListener : public QObject {
  Q_OBJECT

 public:
  StateChangeListener(const std::string& bus_address, const QString& state);

  // Empty once registered; else why not.
  const std::string& problem() const { return problem_; }
  const std::vector<StateChange>& heard() const { return heard_; }
  // The changes heard since the `from`th of the object named `name`.
  std::vector<StateChange> of(const std::string& name, std::size_t from = 0) const;

 private slots:
  void changed(const QDBusMessage& message);

 private:
  QString state_;
  BusEvents bus_;
  std::string problem_;
  std::vector<StateChange> heard_;
};

}  // namespace runner::testing
