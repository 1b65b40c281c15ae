#pragma once
// What a screen reader hears of the text changes on an accessibility bus:
// it registers for them with the bus's registry, as a screen reader does
// (so that the programs on the bus announce them), and keeps the text each
// announcement carries.
#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

#include "runner/tests/integration/bus_events.h"

class QDBusMessage;

namespace runner::testing {

class TextChangeListener : public QObject {
  Q_OBJECT

 public:
  explicit TextChangeListener(const std::string& bus_address);

  // Empty once registered; else why not.
  const std::string& problem() const { return problem_; }
  // The text of each announcement heard so far, in order.
  const QStringList& heard() const { return heard_; }

 private slots:
  void announced(const QDBusMessage& message);

 private:
  BusEvents bus_;
  std::string problem_;
  QStringList heard_;
};

}  // namespace runner::testing
