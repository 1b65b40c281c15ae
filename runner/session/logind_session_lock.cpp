#include "runner/session/logind_session_lock.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "runner/log/native_log.h"
#include "runner/session/session_lock.h"

namespace runner {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");

QByteArray errorText(const QDBusError& error) { return (error.name() + QStringLiteral(": ") + error.message()).toUtf8(); }

}  // namespace

LogindSessionLock::LogindSessionLock(QDBusConnection bus, NativeLog& log, SessionLockTracker& tracker)
    : bus_(std::move(bus)), log_(log), tracker_(tracker) {}

LogindSessionLock::~LogindSessionLock() { stop(); }

void LogindSessionLock::start() {
  stopped_ = false;
  if (!bus_.isConnected()) {
    log_.NativeLogPrintf("[Session] Session notification registration failed: %s",
                         errorText(bus_.lastError()).constData());
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                     QStringLiteral("GetSessionByPID"));
  call << static_cast<uint>(::getpid());
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *finished;
    if (stopped_) return;
    if (reply.isError()) {
      log_.NativeLogPrintf("[Session] Session notification registration failed: %s",
                           errorText(reply.error()).constData());
      return;
    }
    subscribe(reply.value().path());
  });
}

void LogindSessionLock::subscribe(const QString& session_path) {
  const bool lock = bus_.connect(kService, session_path, kSessionInterface, QStringLiteral("Lock"), this,
                                 SLOT(onLock()));
  const bool unlock = bus_.connect(kService, session_path, kSessionInterface, QStringLiteral("Unlock"), this,
                                   SLOT(onUnlock()));
  const bool properties =
      bus_.connect(kService, session_path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                   SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
  session_path_ = session_path;
  registered_ = true;
  if (!lock || !unlock || !properties) {
    log_.NativeLogPrintf("[Session] Session notification registration failed: %s",
                         errorText(bus_.lastError()).constData());
    stop();
    return;
  }
  readInitialState();
}

void LogindSessionLock::readInitialState() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, session_path_, kPropertiesInterface, QStringLiteral("Get"));
  call << kSessionInterface << kLockedHint;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    QDBusPendingReply<QDBusVariant> reply = *finished;
    if (stopped_ || !registered_) return;
    bool locked = false;
    if (reply.isError()) {
      log_.NativeLogPrintf("[Session] Lock state query failed, error=%s", errorText(reply.error()).constData());
    } else {
      locked = reply.value().variant().toBool();
    }
    tracker_.trackingStarted(locked);
  });
}

void LogindSessionLock::stop() {
  stopped_ = true;
  if (registered_) {
    bus_.disconnect(kService, session_path_, kSessionInterface, QStringLiteral("Lock"), this, SLOT(onLock()));
    bus_.disconnect(kService, session_path_, kSessionInterface, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    bus_.disconnect(kService, session_path_, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                    SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    registered_ = false;
  }
  tracker_.reset();
}

void LogindSessionLock::onLock() { tracker_.SetSessionLocked(true); }

void LogindSessionLock::onUnlock() { tracker_.SetSessionLocked(false); }

void LogindSessionLock::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList&) {
  if (interface != kSessionInterface) return;
  auto found = changed.find(kLockedHint);
  if (found != changed.end()) tracker_.SetSessionLocked(found->toBool());
}

}  // namespace runner
