#pragma once
// The one way for a thread other than the GUI thread to reach the GUI
// thread, and through it an engine. Any thread posts a task; the GUI thread
// runs the queued tasks in the order they entered the queue. Once teardown
// has begun, new and queued tasks are dropped instead of run, so nothing
// reaches an engine that is being destroyed.
//
// The mutex guards the queue only: a drain takes the whole batch in one
// move and runs the tasks outside the lock, so a task may post again; what
// it posts runs on its own wake-up, after the current batch.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class QObject;

namespace uiruntime {

// A callable without arguments or result, moved (never copied).
class UiTask {
 public:
  UiTask() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UiTask>>>
  UiTask(F&& f) : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}
  UiTask(UiTask&&) noexcept = default;
  UiTask& operator=(UiTask&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->call(); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void call() = 0;
  };
  template <class F>
  struct Model final : Concept {
    explicit Model(F&& f) : f(std::move(f)) {}
    explicit Model(const F& f) : f(f) {}
    void call() override { f(); }
    F f;
  };
  std::unique_ptr<Concept> impl_;
};

class UiTaskQueue {
 public:
  using LogLine = std::function<void(const char* line)>;

  // `teardown_active` is the host's teardown flag (read, never written);
  // `log` receives the lines about dropped tasks. Made on the GUI thread,
  // whose event loop runs the drains.
  UiTaskQueue(const std::atomic<bool>& teardown_active, LogLine log);
  ~UiTaskQueue();
  UiTaskQueue(const UiTaskQueue&) = delete;
  UiTaskQueue& operator=(const UiTaskQueue&) = delete;

  // Any thread. Queues the task and wakes the GUI thread, or drops it
  // during teardown.
  void PostUiTask(UiTask task);

  // GUI thread only: what a wake-up runs.
  void DrainUiTasks();

  // Wake-ups are sent only while the main window is there. Tasks posted
  // before run with the first wake-up after this.
  void attachWindow();
  // Teardown: drops every queued task without running it and stops the
  // wake-ups.
  void clearAtTeardown();

 private:
  class Waker;

  const std::atomic<bool>& teardown_active_;
  LogLine log_;
  std::mutex mutex_;
  std::deque<UiTask> tasks_;
  std::atomic<bool> window_attached_{false};
  std::unique_ptr<QObject> waker_;
};

}  // namespace uiruntime
