#include "uiruntime/tests/support/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace uiruntime::testing {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  // Wakes the loop now and then, so that a condition met outside the loop
  // (another process, another thread) is seen without an event of its own.
  QTimer tick;
  tick.start(10);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    // What is queued first, and the condition looked at before the loop
    // sleeps: an event that meets it inside a waiting pass would otherwise
    // be followed by a sleep until the next event or tick.
    drainEvents();
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void drainEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace uiruntime::testing
