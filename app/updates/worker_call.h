#pragma once
// A blocking call run on a thread of its own while the event loop waits
// for its value: at most `bound` (none: until it ends), or until the world
// ends (WorldEnded). The thread is detached, so that the process's end does
// not wait for it; its value reaches no one once the wait is over, so the
// call must own (copy) everything it touches.
#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "app/store/db/world_end.h"

namespace app {

template <class T>
QCoro::Task<std::optional<T>> runOnWorker(std::function<T()> work, WorldEnd* end,
                                          std::optional<std::chrono::milliseconds> bound = std::nullopt) {
  QPromise<T> promise;
  promise.start();
  const QFuture<T> future = promise.future();
  std::thread([work = std::move(work), promise = std::move(promise)]() mutable {
    try {
      promise.addResult(work());
    } catch (...) {
    }
    promise.finish();
  }).detach();
  if (!future.isFinished()) {
    auto watcher = std::make_unique<QFutureWatcher<T>>();
    EndableWait wait(end);
    QObject::connect(watcher.get(), &QFutureWatcherBase::finished, watcher.get(), wait.finisher());
    watcher->setFuture(future);
    QTimer timer;
    timer.setSingleShot(true);
    if (bound) {
      QObject::connect(&timer, &QTimer::timeout, &timer, wait.finisher());
      timer.start(*bound);
    }
    EndableWait::Awaiter until = wait.awaiter();
    co_await until;
  }
  if (!future.isFinished() || future.resultCount() == 0) co_return std::nullopt;
  co_return future.result();
}

}  // namespace app
