#pragma once
// An accessibility bus of the test's own, as a desktop has one: the bus
// launcher (at-spi-bus-launcher) on a session bus, which starts the bus and
// the registry on it, names them there ("org.a11y.Bus") and keeps the
// desktop's accessibility status (org.a11y.Status). The session bus is one
// of its own, or the one given (a user's, where the user's keyring and
// programs are too). The launcher names its bus's socket after the display
// in the user's runtime folder, as the test desktop's launcher did: its
// runtime folder is one of its own, or its bus would take the desktop's
// socket.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace runner::testing {

class PrivateBus;

class OwnAccessibilityBus {
 public:
  // `session`: the session bus the launcher runs on; empty: one of its own.
  explicit OwnAccessibilityBus(const QString& session = {});
  ~OwnAccessibilityBus();
  OwnAccessibilityBus(const OwnAccessibilityBus&) = delete;
  OwnAccessibilityBus& operator=(const OwnAccessibilityBus&) = delete;

  const std::string& problem() const { return problem_; }
  const std::string& address() const { return address_; }
  // The session bus on which the launcher names the accessibility bus.
  const QString& sessionAddress() const { return session_address_; }

  // The screen-reader status as a screen reader sets it as it starts
  // (ScreenReaderEnabled); true once the launcher reads it back so.
  bool setScreenReaderEnabled(bool enabled);
  // One property of org.a11y.Status as the launcher holds it; none when it
  // did not answer.
  std::optional<bool> status(const char* name);

  // The bus's daemon killed (SIGKILL); true once it has ended.
  bool kill();

 private:
  QTemporaryDir runtime_;
  std::unique_ptr<PrivateBus> own_session_;
  QString session_address_;
  QString connection_name_;
  QProcess launcher_;
  std::string address_;
  std::string problem_;
};

}  // namespace runner::testing
