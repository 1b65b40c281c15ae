#include "app/core/time/scheduler.h"

#include <QTimer>

namespace app {

void QtScheduler::after(std::chrono::milliseconds delay, std::function<void()> action) {
  QTimer::singleShot(delay, &context_, [action = std::move(action)] { action(); });
}

}  // namespace app
