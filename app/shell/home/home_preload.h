#pragma once
// The start-up tasks the home shell waits for before it shows the
// workspace: all of them together, at most 10 s. A failing task is a
// warning only; on the time-out the unfinished tasks keep running and the
// workspace opens.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace app {

class DetachedTasks;
class LoggingService;
class Scheduler;

struct HomePreloadTask {
  std::string label;
  std::function<QCoro::Task<>()> task;
};

class HomePreload {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10000};

  // Runs the tasks (plain tasks carry their type name as label) and calls
  // `done` once: when all have ended or after 10 s. Never fails.
  static void run(std::vector<HomePreloadTask> tasks, Scheduler& scheduler, LoggingService& log,
                  std::function<void()> done);
  // Starts a task the workspace does not wait for, among `tasks` (so the
  // program's end can wait for it); its failure is logged as a waited
  // one's is.
  static void start(HomePreloadTask task, DetachedTasks& tasks, LoggingService& log);
};

}  // namespace app
