#pragma once
// A system bus of the run's own with a NetworkManager stand-in on it
// (python3-dbusmock's networkmanager template, connected and online at
// first): a program given systemBusAddress() as DBUS_SYSTEM_BUS_ADDRESS
// reads its network state from the stand-in, and the run switches that
// state between connected and disconnected.
#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <string>

namespace runner::testing {

class NetworkManagerMock {
 public:
  // NetworkManager's global states the run uses.
  static constexpr std::uint32_t kDisconnected = 20;
  static constexpr std::uint32_t kConnectedGlobal = 70;

  // Starts the bus and the stand-in and waits (bounded) until the stand-in
  // owns its name; problem() says what failed.
  NetworkManagerMock();
  ~NetworkManagerMock();
  NetworkManagerMock(const NetworkManagerMock&) = delete;
  NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

  const std::string& problem() const { return problem_; }
  const QString& systemBusAddress() const { return address_; }
  // The global state from now on, announced as NetworkManager announces a
  // change; false when the stand-in did not take it.
  bool setState(std::uint32_t state);

 private:
  std::string problem_;
  QProcess bus_;
  QProcess mock_;
  QString address_;
  QString connection_name_ = QStringLiteral("desktop-run-system-bus");
  bool connected_ = false;
};

}  // namespace runner::testing
