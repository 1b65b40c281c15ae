#pragma once
// Watches whether a remote-session bridge is present on this machine: a
// check at start and every 5 s after, each one "isAvailable" on the
// remote-session channel, publishing the answer whenever it changes. A
// missing answer or a platform error counts as "not available". While the
// link is connected the monitor is paused: its ticks and checks ask nothing.
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class CitrixChannel;
class Scheduler;

class CitrixAvailabilityMonitor {
 public:
  static constexpr std::chrono::milliseconds kPeriod{5000};

  CitrixAvailabilityMonitor(CitrixChannel& channel, Scheduler& scheduler);
  ~CitrixAvailabilityMonitor();
  CitrixAvailabilityMonitor(const CitrixAvailabilityMonitor&) = delete;
  CitrixAvailabilityMonitor& operator=(const CitrixAvailabilityMonitor&) = delete;

  // The first call only: a check now and the periodic timer.
  void start();
  // The last answer while paused, without a call.
  QCoro::Task<bool> check();
  void pause() { paused_ = true; }
  // Unpauses and checks at once.
  void resume();

  bool available() const { return available_; }
  bool started() const { return started_; }
  bool paused() const { return paused_; }

  uiruntime::ListenerId listenAvailability(std::function<void(bool)> listener) {
    return changes_.add(std::move(listener));
  }
  void cancelAvailability(uiruntime::ListenerId id) { changes_.remove(id); }

 private:
  void spawnCheck();
  void arm();

  CitrixChannel& channel_;
  Scheduler& scheduler_;
  bool available_ = false;
  bool started_ = false;
  bool paused_ = false;
  // False once the monitor is gone: a pending tick does nothing then.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  uiruntime::Listeners<bool> changes_;
  DetachedTasks checks_;
};

}  // namespace app
