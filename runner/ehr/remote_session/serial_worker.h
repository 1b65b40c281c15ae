#pragma once
// One thread that runs posted jobs one after another, in the order they were
// posted. The bridge's calls go through one of these,
// so two commits the app sends without waiting reach the bridge, and are
// answered, in the order the app sent them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace runner::ehr {

class SerialWorker {
 public:
  SerialWorker();
  // stop(), then waits for the job running.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. False, and the job not kept, once the worker is stopping.
  bool post(std::function<void()> job);
  // Drops the jobs not started yet and refuses new ones; the one running
  // goes on.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace runner::ehr
