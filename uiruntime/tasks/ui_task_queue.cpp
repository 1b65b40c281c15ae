#include "uiruntime/tasks/ui_task_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace uiruntime {

namespace {

// The private wake-up the GUI thread receives (the queue's own event type).
const QEvent::Type kWakeUpEvent = static_cast<QEvent::Type>(QEvent::User + 10);

}  // namespace

// Lives on the GUI thread as long as the queue; receives the wake-ups.
class UiTaskQueue::Waker : public QObject {
 public:
  explicit Waker(UiTaskQueue& queue) : queue_(queue) {}

  bool event(QEvent* event) override {
    if (event->type() != kWakeUpEvent) return QObject::event(event);
    queue_.DrainUiTasks();
    return true;
  }

 private:
  UiTaskQueue& queue_;
};

UiTaskQueue::UiTaskQueue(const std::atomic<bool>& teardown_active, LogLine log)
    : teardown_active_(teardown_active), log_(std::move(log)), waker_(std::make_unique<Waker>(*this)) {}

UiTaskQueue::~UiTaskQueue() = default;

void UiTaskQueue::PostUiTask(UiTask task) {
  if (teardown_active_.load()) {
    if (log_) log_("[UiTask] Dropping task because main window teardown is active");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Posting to the waker is safe from any thread; a wake-up that finds the
  // queue empty (its task ran with an earlier batch) does nothing.
  if (window_attached_.load()) QCoreApplication::postEvent(waker_.get(), new QEvent(kWakeUpEvent));
}

void UiTaskQueue::DrainUiTasks() {
  std::deque<UiTask> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  if (teardown_active_.load()) {
    if (log_) log_("[UiTask] Dropping queued tasks because main window teardown is active");
    return;
  }
  for (UiTask& task : batch) {
    // A task may start the teardown; the rest of its batch is then dropped.
    if (task && !teardown_active_.load()) task();
    task = UiTask();
  }
}

void UiTaskQueue::attachWindow() { window_attached_.store(true); }

void UiTaskQueue::clearAtTeardown() {
  window_attached_.store(false);
  std::deque<UiTask> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(tasks_);
}

}  // namespace uiruntime
