#pragma once
// The desktop's accessibility bus named on a user's own session bus (an
// unlocked keyring's), as the desktop's bus launcher names it on the
// desktop's session bus: "org.a11y.Bus" answers GetAddress with the
// desktop's bus and its org.a11y.Status says accessibility is on. A Qt
// program on that session bus then serves its own accessible tree on the
// desktop's bus, where a test reads it. The calls are answered from the
// test's event loop while it waits.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace runner::testing {

class AccessibilityBusName {
 public:
  // `session`: the session bus's address; `bus`: the accessibility bus's.
  AccessibilityBusName(const QString& session, const std::string& bus);
  ~AccessibilityBusName();
  AccessibilityBusName(const AccessibilityBusName&) = delete;
  AccessibilityBusName& operator=(const AccessibilityBusName&) = delete;

  // Empty once the name is owned; else what failed.
  const std::string& problem() const { return problem_; }

 private:
  QString connection_name_;
  std::unique_ptr<QObject> launcher_;
  std::string problem_;
};

}  // namespace runner::testing
