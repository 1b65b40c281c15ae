#include "runner/tests/fakes/private_bus.h"

#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

PrivateBus::PrivateBus() {
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  QByteArray out;
  uiruntime::testing::waitUntil([&] {
    out += daemon_.readAllStandardOutput();
    return out.contains('\n') || daemon_.state() == QProcess::NotRunning;
  });
  if (out.contains('\n')) address_ = QString::fromUtf8(out.left(out.indexOf('\n')).trimmed());
}

PrivateBus::~PrivateBus() {
  daemon_.terminate();
  if (!daemon_.waitForFinished(static_cast<int>(uiruntime::testing::kEventDeadline.count()))) daemon_.kill();
}

}  // namespace runner::testing
