#pragma once
// logind's manager and one session, as the host reads them, on a test bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace runner::testing {

inline const QString kFakeSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

class FakeLoginManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  uint asked_pid = 0;

 public slots:
  QDBusObjectPath GetSessionByPID(uint pid) {
    asked_pid = pid;
    return QDBusObjectPath(kFakeSessionPath);
  }
};

class FakeLoginSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
  Q_PROPERTY(bool LockedHint READ lockedHint)

 public:
  bool locked_hint = false;
  bool lockedHint() const { return locked_hint; }
};

// Serves the manager and the session on `bus` as org.freedesktop.login1.
// Without `with_locked_hint` the session's property cannot be read.
class FakeLogind {
 public:
  FakeLogind(QDBusConnection bus, bool with_locked_hint);

  void emitSessionSignal(const QString& name);
  void emitLockedHint(bool locked);

  FakeLoginManager manager;
  FakeLoginSession session;
  bool registered = false;

 private:
  QDBusConnection bus_;
};

}  // namespace runner::testing
