#include "runner/tests/fakes/private_bus.h"

#include <QProcessEnvironment>

#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

PrivateBus::PrivateBus() {
  // A service the bus starts when a name of it is first asked for runs with
  // a runtime folder of its own: an accessibility bus launcher started so
  // (for a program asking for the accessibility bus on this session) would
  // otherwise put its bus on the desktop's socket, the one named after the
  // display in the user's folders, and remove that socket when it ends.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (runtime_.isValid()) environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  daemon_.setProcessEnvironment(environment);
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
