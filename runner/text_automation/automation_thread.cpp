/*
 * Runs queued jobs one at a time on a single thread, which its owner can stop waiting for. The
 * queue and flags live in Shared, held by both the owner and the running thread, so a detached
 * thread can still finish after the AutomationThread is gone. post() and stop() change that state
 * under its mutex and then wake the event source; the loop looks at the state again after each job
 * or wake.
 */
#include "runner/text_automation/automation_thread.h"

#include <pthread.h>

#include <atomic>

namespace runner::text_automation {
namespace {

// Raised in stop() and lowered in run(), both under that thread's Shared mutex, so one thread is
// never counted off before it is counted.
std::atomic<int> left_running{0};

}  // namespace

void PlainEventSource::wait() {
  std::unique_lock lock(mutex_);
  woken_.wait(lock, [this] { return pending_; });
  // Several wakes before a wait merge into one; no job is lost, because run() empties the queue
  // before it waits again.
  pending_ = false;
}

void PlainEventSource::wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  woken_.notify_all();
}

struct AutomationThread::Shared {
  std::shared_ptr<ThreadEventSource> events;
  std::mutex mutex;
  std::condition_variable ended;
  std::deque<Job> jobs;
  bool stopping = false;
  bool finished = false;
  // stop() gave up waiting for it.
  bool left = false;
  std::thread::id id;
};

AutomationThread::AutomationThread(std::shared_ptr<ThreadEventSource> events) : shared_(std::make_shared<Shared>()) {
  shared_->events = std::move(events);
}

AutomationThread::~AutomationThread() { stop(); }

void AutomationThread::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([shared = shared_] { run(shared); });
  std::lock_guard lock(shared_->mutex);
  shared_->id = thread_.get_id();
}

void AutomationThread::post(Job job) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) return;
    shared_->jobs.push_back(std::move(job));
  }
  shared_->events->wake();
}

bool AutomationThread::anyLeftRunning() { return left_running.load() > 0; }

bool AutomationThread::onThread() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->id == std::this_thread::get_id();
}

bool AutomationThread::stop(std::chrono::milliseconds bound) {
  // Nothing is left to wait for when the thread never started or was already joined or detached,
  // as in the destructor after an explicit stop().
  if (!thread_.joinable()) return true;
  std::deque<Job> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    dropped.swap(shared_->jobs);
  }
  shared_->events->wake();
  // Destroyed outside the lock: what a job captured may call post() as it goes, which takes the
  // same non-recursive mutex.
  dropped.clear();
  bool finished = false;
  {
    std::unique_lock lock(shared_->mutex);
    finished = shared_->ended.wait_for(lock, bound, [this] { return shared_->finished; });
    // Under the lock the thread's end takes too: it counts itself off.
    if (!finished) {
      shared_->left = true;
      left_running.fetch_add(1);
    }
  }
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return finished;
}

void AutomationThread::run(const std::shared_ptr<Shared>& shared) {
  // Named, so that its wake-ups can be told from the others' (top -H,
  // /proc/PID/task/TID/comm).
  pthread_setname_np(pthread_self(), "text-automation");
  shared->events->attach();
  for (;;) {
    // Declared inside the loop, so a job's captures are released before the thread sleeps again.
    Job job;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->stopping) break;
      if (!shared->jobs.empty()) {
        job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
      }
    }
    // Between jobs it sleeps until post() or stop() wakes it (or an event
    // of its source comes): nothing else is due.
    if (job) {
      job();
    } else {
      shared->events->wait();
    }
  }
  shared->events->detach();
  {
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->jobs.clear();
    if (shared->left) left_running.fetch_sub(1);
  }
  shared->ended.notify_all();
}

}  // namespace runner::text_automation
