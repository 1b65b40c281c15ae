#pragma once
// The one thread every automation call runs on, in arrival order. Between
// jobs it waits in its event source (the accessibility bus's main context
// in the program), so events reach their listeners there too.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace runner::text_automation {

// Where the thread waits between jobs.
class ThreadEventSource {
 public:
  virtual ~ThreadEventSource() = default;
  // On the thread, before the first job.
  virtual void attach() {}
  // Delivers the events that arrive until wake() (one made before the
  // wait counts too), or the first of them: the thread sleeps while
  // nothing comes.
  virtual void wait() = 0;
  // Any thread.
  virtual void wake() = 0;
  // On the thread, after the last job.
  virtual void detach() {}
};

// Waits on a condition variable alone (no events).
class PlainEventSource final : public ThreadEventSource {
 public:
  void wait() override;
  void wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
};

class AutomationThread {
 public:
  using Job = std::function<void()>;

  explicit AutomationThread(std::shared_ptr<ThreadEventSource> events);
  // stop() with its bound.
  ~AutomationThread();
  AutomationThread(const AutomationThread&) = delete;
  AutomationThread& operator=(const AutomationThread&) = delete;

  void start();
  // Queues a job; dropped once stop() has begun.
  void post(Job job);
  // Ends the thread after the job that runs; jobs not yet begun are dropped
  // (their owners answer "no answer"). Waits up to `bound`; a thread still
  // busy then is left to end on its own (it owns what it touches) and false
  // is returned.
  bool stop(std::chrono::milliseconds bound = std::chrono::seconds(1));
  bool onThread() const;
  // Some thread that stop() left busy has not ended yet. It may be inside a
  // library call (a read over the accessibility bus of a program that no
  // longer answers, the program itself once it tears down), and the
  // process's exit destroys what that call still uses.
  static bool anyLeftRunning();

 private:
  struct Shared;
  static void run(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace runner::text_automation
