#pragma once
// What a screen reader's listeners on an accessibility bus share: a
// connection of their own to the bus, a slot told of one kind of object
// event, that kind registered with the bus's registry as a screen reader
// registers it (so that the programs on the bus send it), and the role and
// name of the object an event came from, asked as a screen reader asks.
#include <QDBusConnection>
#include <QString>
#include <QVariant>

#include <string>

class QDBusMessage;
class QObject;

namespace runner::testing {

class BusEvents {
 public:
  // A connection named `name_prefix` and a unique suffix.
  BusEvents(const std::string& bus_address, const QString& name_prefix);
  ~BusEvents();
  BusEvents(const BusEvents&) = delete;
  BusEvents& operator=(const BusEvents&) = delete;

  // `receiver`'s `slot` (a SLOT(...) taking a QDBusMessage) told of the
  // object events named `signal` ("StateChanged"), and `event`
  // ("object:state-changed:showing") registered. Empty once both are
  // done; else why not.
  std::string listen(QObject* receiver, const char* slot, const QString& signal, const QString& event);

  // The role's name and the name of the object that sent `message`; empty
  // when it does not answer (it went).
  QString roleOf(const QDBusMessage& message);
  QString nameOf(const QDBusMessage& message);

 private:
  QDBusMessage ask(const QDBusMessage& message, const QString& interface, const QString& method,
                   const QVariantList& args);

  QString name_;
  QDBusConnection bus_;
};

}  // namespace runner::testing
