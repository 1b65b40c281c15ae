#pragma once
// The session's lock state from logind over D-Bus (org.freedesktop.login1):
// this process's session object, its LockedHint property (set by the screen
// locker) and its Lock and Unlock signals. Every D-Bus call is asynchronous;
// the results reach the tracker on the GUI thread.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace runner {

class NativeLog;
class SessionLockTracker;

class LogindSessionLock : public QObject {
  Q_OBJECT

 public:
  // `bus` is the system bus in the program, a private bus in tests.
  LogindSessionLock(QDBusConnection bus, NativeLog& log, SessionLockTracker& tracker);
  ~LogindSessionLock() override;

  // Finds the session and subscribes to its notifications, then reads the
  // initial state. A failure is logged; the windows are then never hidden
  // on lock.
  void start();
  // Unsubscribes and leaves the tracker in "not locked".
  void stop();

  bool registered() const { return registered_; }

 private slots:
  void onLock();
  void onUnlock();
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void subscribe(const QString& session_path);
  void readInitialState();

  QDBusConnection bus_;
  NativeLog& log_;
  SessionLockTracker& tracker_;
  QString session_path_;
  bool registered_ = false;
  bool stopped_ = false;
};

}  // namespace runner
