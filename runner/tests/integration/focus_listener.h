#pragma once
// Where a screen reader hears the keyboard go: it registers for the focus
// changes on an accessibility bus, as a screen reader does (so that the
// programs on the bus announce them), and keeps the role and the name of
// each object that says it took the keyboard, in order, as a screen reader
// speaks it.
#include <QObject>

#include <string>
#include <vector>

#include "runner/tests/integration/bus_events.h"

class QDBusMessage;

namespace runner::testing {

struct Heard {
  std::string role;
  std::string name;
};

class FocusListener : public QObject {
  Q_OBJECT

 public:
  explicit FocusListener(const std::string& bus_address);

  // Empty once registered; else why not.
  const std::string& problem() const { return problem_; }
  // Each object that took the keyboard so far, in order.
  const std::vector<Heard>& heard() const { return heard_; }
  // The last one; an empty role and name before any.
  Heard last() const { return heard_.empty() ? Heard{} : heard_.back(); }
  // The ones heard since the `from`th, each as "role: name", joined by
  // " | " (for a failing test's report).
  std::string since(std::size_t from) const;

 private slots:
  void changed(const QDBusMessage& message);

 private:
  BusEvents bus_;
  std::string problem_;
  std::vector<Heard> heard_;
};

}  // namespace runner::testing
