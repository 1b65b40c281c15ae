#pragma once
// What a screen reader is told by the notifications that come into view on
// an accessibility bus: it registers for the objects shown, as a screen
// reader does (so that the programs on the bus announce them), and keeps
// the name of each notification shown, as a screen reader speaks it.
#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

#include "runner/tests/integration/bus_events.h"

class QDBusMessage;

namespace runner::testing {

class AnnouncementListener : public QObject {
  Q_OBJECT

 public:
  explicit AnnouncementListener(const std::string& bus_address);

  // Empty once registered; else why not.
  const std::string& problem() const { return problem_; }
  // The name of each notification shown so far, in order.
  const QStringList& heard() const { return heard_; }
  // Whether one of them was `words`.
  bool heard(const QString& words) const { return heard_.contains(words); }

 private slots:
  void shown(const QDBusMessage& message);

 private:
  BusEvents bus_;
  std::string problem_;
  QStringList heard_;
};

}  // namespace runner::testing
