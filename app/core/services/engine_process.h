#pragma once
// The speech engine's child process as the boot and the quit drive it: the
// boot starts it (not awaited) and the quit shuts it down. The engine link
// provides the real one; until then the null form is done at once and stays
// idle with no restarts.
#include <qcoro/qcorotask.h>

namespace app {

enum class EngineProcessStatus { idle, starting, running, stopping, failed };

class EngineProcess {
 public:
  virtual ~EngineProcess() = default;
  // Starts the engine unless it runs already; completes once it is up or
  // has failed (failures are the process's own log lines, never thrown).
  virtual QCoro::Task<> ensureRunning() = 0;
  // Asks the engine to end and waits for it.
  virtual QCoro::Task<> shutdown() = 0;
  virtual EngineProcessStatus status() const = 0;
  virtual int restartCount() const = 0;
};

class NullEngineProcess final : public EngineProcess {
 public:
  QCoro::Task<> ensureRunning() override { co_return; }
  QCoro::Task<> shutdown() override { co_return; }
  EngineProcessStatus status() const override { return EngineProcessStatus::idle; }
  int restartCount() const override { return 0; }
};

}  // namespace app
