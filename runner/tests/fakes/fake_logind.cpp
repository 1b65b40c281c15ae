#include "runner/tests/fakes/fake_logind.h"

#include <utility>

namespace runner::testing {

FakeLogind::FakeLogind(QDBusConnection bus, bool with_locked_hint) : bus_(std::move(bus)) {
  bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots);
  bus_.registerObject(kFakeSessionPath, &session,
                      with_locked_hint ? QDBusConnection::ExportAllProperties : QDBusConnection::ExportAllSlots);
  registered = bus_.registerService(QStringLiteral("org.freedesktop.login1"));
}

void FakeLogind::emitSessionSignal(const QString& name) {
  bus_.send(QDBusMessage::createSignal(kFakeSessionPath, QStringLiteral("org.freedesktop.login1.Session"), name));
}

void FakeLogind::emitLockedHint(bool locked) {
  QDBusMessage message = QDBusMessage::createSignal(kFakeSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("PropertiesChanged"));
  message << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{QStringLiteral("LockedHint"), locked}}
          << QStringList();
  bus_.send(message);
}

}  // namespace runner::testing
