#pragma once
// The signed-in account's loads from the backend that failed (the backend
// down or unreachable at the start, say) are asked for again: on a timer
// while any of them stays failed, first after kFirstRetry and then twice
// as long each time it fails again, at most kLongestRetry apart, and at
// once when asked (the network back). A load that failed is not the one
// load of its data: whatever shows it gets the answer once it comes.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace app {

class DetachedTasks;
class LoggingService;
class Scheduler;

struct RetriedLoad {
  // For the log line.
  std::string name;
  // Whether its last load failed (and nothing since brought the data).
  std::function<bool()> failed;
  // Asks again; not asked while the last one runs.
  std::function<QCoro::Task<>()> reload;
};

class BackendLoadRetry {
 public:
  static constexpr std::chrono::seconds kFirstRetry{10};
  static constexpr std::chrono::seconds kLongestRetry{120};

  BackendLoadRetry(Scheduler& scheduler, DetachedTasks& tasks, LoggingService& logging, std::vector<RetriedLoad> loads);
  ~BackendLoadRetry();
  BackendLoadRetry(const BackendLoadRetry&) = delete;
  BackendLoadRetry& operator=(const BackendLoadRetry&) = delete;

  // Every failed load asked again now.
  void retryNow();

 private:
  struct State;
  void schedule();
  // Asks again what failed; whether anything had.
  static bool retryFailed(const std::shared_ptr<State>& state);

  Scheduler& scheduler_;
  std::shared_ptr<State> state_;
};

}  // namespace app
