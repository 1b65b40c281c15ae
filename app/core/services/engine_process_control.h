#pragma once
// The speech engine's child process as the boot and the quit drive it: the
// boot starts it (not awaited) and the quit shuts it down. The engine link's
// EngineProcess is the real one; the null form succeeds at once and starts
// nothing.
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"

namespace app {

class EngineProcessControl {
 public:
  virtual ~EngineProcessControl() = default;
  // Starts the engine unless it runs already; completes once it is up or has
  // failed.
  virtual QCoro::Task<Outcome<Unit>> ensureRunning() = 0;
  // Asks the engine to end and waits for it.
  virtual QCoro::Task<Outcome<Unit>> shutdown() = 0;
};

class NullEngineProcessControl final : public EngineProcessControl {
 public:
  QCoro::Task<Outcome<Unit>> ensureRunning() override { co_return Unit{}; }
  QCoro::Task<Outcome<Unit>> shutdown() override { co_return Unit{}; }
};

}  // namespace app
