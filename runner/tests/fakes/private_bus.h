#pragma once
// A D-Bus daemon of the test's own (dbus-daemon --session), for services
// that stand in for the system's.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace runner::testing {

class PrivateBus {
 public:
  PrivateBus();
  // Stops the daemon.
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon did not start.
  const QString& address() const { return address_; }

 private:
  // The runtime folder of the services the bus starts on demand.
  QTemporaryDir runtime_;
  QProcess daemon_;
  QString address_;
};

}  // namespace runner::testing
