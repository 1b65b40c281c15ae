/*
 * Runs queued functions on one worker thread and hands each outcome back to its submitter. A job
 * goes from push through the queue to serve, which calls it between begin and finish; finish then
 * fires the callbacks, and for run_async one of these posts the result to the awaiting executor.
 * Owner and worker share a reference-counted state block, so a worker that outlasts its owner
 * still has valid data. The queue and life-cycle flags sit under one mutex, the idle function
 * under another. Jobs are accepted from the moment start has launched a worker until that worker
 * has exited.
 */
#include "corvane/audio/serial_audio_thread.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/duration.h"
#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

namespace asio = boost::asio;
namespace ca = platform::core_audio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio_thread");
  return log;
}

// Covers the COM set-up as well, since the worker sets started after it.
constexpr auto kStartBound = std::chrono::seconds(5);
constexpr auto kIdlePoll = std::chrono::milliseconds(20);
constexpr const char* kNotRunning = "AudioThread is not running";

std::exception_ptr not_running() { return std::make_exception_ptr(std::runtime_error(kNotRunning)); }

std::exception_ptr cancellation() {
  try {
    base::throw_cancelled();
  } catch (...) {
    return std::current_exception();
  }
}

// True when the worker owes a matching CoUninitialize.
bool co_initialize_audio_apartment(const AudioHost& host) {
  // Returning false here also keeps thread_main from calling co_uninitialize, which dereferences
  // host.com.
  if (!host.is_windows || !host.com) return false;
  try {
    const ca::Hresult hr = host.com->co_initialize_apartment_threaded();
    if (ca::is_success(hr)) return true;
    // A failed CoInitializeEx must not be balanced by CoUninitialize, hence the false result; the
    // worker goes on to serve jobs all the same.
    if (hr == ca::RPC_E_CHANGED_MODE) {
      logger().warning(
          "AudioThread: CoInitializeEx returned RPC_E_CHANGED_MODE \u2014 COM already initialized in a different "
          "apartment");
    } else {
      logger().warning("AudioThread: CoInitializeEx failed hr=0x{}", ca::hresult_hex(hr));
    }
  } catch (...) {
    logger().warning("AudioThread: CoInitializeEx raised\n{}", base::describe_failure(std::current_exception()));
  }
  return false;
}

void co_uninitialize(const AudioHost& host) {
  try {
    host.com->co_uninitialize();
  } catch (...) {
    logger().debug("AudioThread: CoUninitialize raised\n{}", base::describe_failure(std::current_exception()));
  }
}

// The hand-back of one run_async: the completion posts to the awaiting loop
// unless the awaiting coroutine is already gone (its loop was torn down while
// the job still ran).
struct Handback {
  std::mutex mutex;
  bool abandoned = false;
  std::exception_ptr error;
};

struct AbandonOnExit {
  std::shared_ptr<Handback> handback;
  // Taking the mutex makes teardown wait for a post in progress; a completion that comes later
  // sees the flag and leaves the executor alone.
  ~AbandonOnExit() {
    std::lock_guard lock(handback->mutex);
    handback->abandoned = true;
  }
};

}  // namespace

// A completion callback that fails never reaches the worker's loop.
static void run_callbacks(std::vector<AudioJob::Callback>& callbacks, const std::exception_ptr& error) {
  for (auto& fn : callbacks) {
    // Caught per callback, so one that throws does not keep the later ones from running.
    try {
      fn(error);
    } catch (...) {
      logger().debug("Audio-thread completion callback raised\n{}", base::describe_failure(std::current_exception()));
    }
  }
}

// ---------------------------------------------------------------------------
// AudioJob

bool AudioJob::cancel() {
  std::vector<Callback> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::pending || cancelled_) return false;
    cancelled_ = true;
    phase_ = Phase::done;
    error_ = cancellation();
    // Taken out under the lock but called after its release, so that a callback may use the job's
    // own methods, which lock the same non-recursive mutex.
    callbacks.swap(callbacks_);
  }
  // error_ can be read unlocked because the phase is done: finish returns early from then on and
  // nothing writes it again.
  run_callbacks(callbacks, error_);
  return true;
}

bool AudioJob::done() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::done;
}

bool AudioJob::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::exception_ptr AudioJob::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AudioJob::on_complete(Callback fn) {
  std::exception_ptr error;
  {
    std::lock_guard lock(mutex_);
    // Check and append share one lock, so a callback either joins the list that finish or cancel
    // takes, or sees done and is called below.
    if (phase_ != Phase::done) {
      callbacks_.push_back(std::move(fn));
      return;
    }
    error = error_;
  }
  fn(error);
}

bool AudioJob::begin() {
  std::lock_guard lock(mutex_);
  // Settles the race with cancel: whichever locks first moves the phase off pending, and the other
  // returns false.
  if (phase_ != Phase::pending) return false;
  phase_ = Phase::running;
  return true;
}

void AudioJob::finish(std::exception_ptr error) {
  std::vector<Callback> callbacks;
  {
    std::lock_guard lock(mutex_);
    // Keeps the first outcome. A cancelled job still queued when the worker exits is passed here
    // too, after its callbacks were already taken.
    if (phase_ == Phase::done) return;
    phase_ = Phase::done;
    error_ = error;
    callbacks.swap(callbacks_);
  }
  run_callbacks(callbacks, error);
}

// ---------------------------------------------------------------------------
// SerialAudioThread

SerialAudioThread::SerialAudioThread(std::string name, AudioHost host) : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
  shared_->host = std::move(host);
}

SerialAudioThread::~SerialAudioThread() {
  shutdown(5.0);
  // Still joinable after a timed-out shutdown, and destroying a joinable std::thread calls
  // std::terminate. The detached worker keeps Shared alive through its own shared_ptr.
  if (thread_.joinable()) thread_.detach();
}

bool SerialAudioThread::alive_locked() const { return shared_->thread_present && !shared_->exited; }

bool SerialAudioThread::is_alive() const {
  std::lock_guard lock(shared_->mutex);
  return alive_locked();
}

void SerialAudioThread::start() {
  std::unique_lock lock(shared_->mutex);
  if (alive_locked()) return;
  if (thread_.joinable()) {
    // A worker that ended on its own, or outlived an earlier join bound, has
    // left its loop: collect it before starting the next.
    lock.unlock();
    thread_.join();
    lock.lock();
  }
  // Reset before the thread exists. The new worker blocks on the mutex until wait_for releases it,
  // so its started flag can be neither overwritten nor missed.
  shared_->started = false;
  shared_->exited = false;
  shared_->thread_present = true;
  thread_ = std::thread(&SerialAudioThread::thread_main, shared_);
  if (!shared_->cv.wait_for(lock, kStartBound, [this] { return shared_->started || shared_->exited; }) ||
      !shared_->started) {
    throw std::runtime_error("AudioThread failed to start within 5s");
  }
}

void SerialAudioThread::push(Item item) {
  {
    std::lock_guard lock(shared_->mutex);
    // Checked under the mutex that thread_main holds while it takes the leftover queue and sets
    // exited, so an accepted job is either served or failed, not stranded.
    if (!alive_locked()) throw std::runtime_error(kNotRunning);
    shared_->queue.push_back(std::move(item));
  }
  shared_->cv.notify_all();
}

void SerialAudioThread::set_idle_work(std::function<void()> fn) {
  {
    std::lock_guard lock(shared_->idle_mutex);
    shared_->idle_work = std::move(fn);
  }
  {
    std::lock_guard lock(shared_->mutex);
    if (!alive_locked()) return;
    // A worker without idle work sleeps until the queue is non-empty, so a bare notify would not
    // make it look again. The function is stored first so that the worker finds it on its next
    // pass; with no live worker it simply stays stored for the next start.
    shared_->queue.push_back(Item{Item::Kind::wake, {}, {}});
  }
  shared_->cv.notify_all();
}

std::shared_ptr<AudioJob> SerialAudioThread::run(std::function<void()> fn) {
  auto job = std::make_shared<AudioJob>();
  push(Item{Item::Kind::job, std::move(fn), job});
  return job;
}

bool SerialAudioThread::submit(std::function<void()> fn, AudioJob::Callback done) {
  std::shared_ptr<AudioJob> job;
  try {
    job = run(std::move(fn));
  } catch (const std::runtime_error&) {
    return false;
  }
  // The job may have finished by now, in which case done runs on this thread.
  if (done) job->on_complete(std::move(done));
  return true;
}

asio::awaitable<void> SerialAudioThread::run_async(std::function<void()> fn) {
  co_await run_async(std::move(fn), base::CancelToken());
}

asio::awaitable<void> SerialAudioThread::run_async(std::function<void()> fn, base::CancelToken token) {
  const auto executor = co_await asio::this_coro::executor;
  // Throws when no worker runs, which reaches the caller through its co_await.
  const std::shared_ptr<AudioJob> job = run(std::move(fn));
  auto handback = std::make_shared<Handback>();
  AbandonOnExit guard{handback};
  base::AsyncEvent done;
  job->on_complete([handback, done, executor](std::exception_ptr error) mutable {
    std::lock_guard lock(handback->mutex);
    if (handback->abandoned) return;
    asio::post(executor, [handback, done, error]() mutable {
      // Stored before the event is set, so the woken coroutine reads the final value.
      handback->error = error;
      done.set();
    });
  });
  std::exception_ptr interrupted;
  try {
    co_await done.wait(std::nullopt, token);
  } catch (...) {
    interrupted = std::current_exception();
  }
  if (interrupted) {
    // Does nothing to a job that is running or done; either way the caller gets the interruption,
    // not the job's outcome.
    job->cancel();
    std::rethrow_exception(interrupted);
  }
  if (handback->error) std::rethrow_exception(handback->error);
}

void SerialAudioThread::shutdown(double timeout_s) {
  bool running = false;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->thread_present) return;
    running = !shared_->exited;
  }
  if (running) {
    set_idle_work({});
    std::unique_lock lock(shared_->mutex);
    shared_->queue.push_back(Item{Item::Kind::stop, {}, {}});
    shared_->cv.notify_all();
    // On timeout the marker stays queued, so the worker still leaves when it gets there.
    // thread_present stays set, and a later start joins the thread once it has exited.
    if (!shared_->cv.wait_for(lock, base::seconds(timeout_s), [this] { return shared_->exited; })) {
      lock.unlock();
      logger().warning("AudioThread did not exit within {:.1f}s -- still running", timeout_s);
      return;
    }
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->thread_present = false;
  }
  // Not bounded by timeout_s: exited is set before the leftover jobs are failed, and their
  // callbacks must return first.
  thread_.join();
}

void SerialAudioThread::thread_main(std::shared_ptr<Shared> shared) {
  const bool com_owned = co_initialize_audio_apartment(shared->host);
  logger().info("AudioThread started (com_owned={}, apartment=STA, platform={})", base::bool_text(com_owned),
                shared->host.system_name);
  {
    std::lock_guard lock(shared->mutex);
    shared->started = true;
  }
  shared->cv.notify_all();
  try {
    serve(*shared);
  } catch (...) {
    // Only a fault of the loop itself lands here, never a job's failure: the
    // thread ends as after a stop, and what is left queued fails below.
    logger().error("AudioThread loop failed\n{}", base::describe_failure(std::current_exception()));
  }
  {
    // Released before CoUninitialize, so that what the stored function captured is destroyed while
    // the apartment still exists.
    std::lock_guard lock(shared->idle_mutex);
    shared->idle_work = nullptr;
  }
  if (com_owned) co_uninitialize(shared->host);
  logger().info("AudioThread stopped");
  std::deque<Item> left;
  {
    std::lock_guard lock(shared->mutex);
    left.swap(shared->queue);
    shared->exited = true;
  }
  shared->cv.notify_all();
  const std::exception_ptr error = not_running();
  // Done without the lock, since a callback may call back into the thread object. Wake and stop
  // items carry no job.
  for (Item& item : left) {
    if (item.job) item.job->finish(error);
  }
}

void SerialAudioThread::serve(Shared& shared) {
  // Returns a copy, so the function runs with idle_mutex free and may itself call set_idle_work.
  auto idle_work = [&shared] {
    std::lock_guard lock(shared.idle_mutex);
    return shared.idle_work;
  };
  for (;;) {
    const bool polling = static_cast<bool>(idle_work());
    Item item;
    {
      std::unique_lock lock(shared.mutex);
      const auto ready = [&shared] { return !shared.queue.empty(); };
      if (polling) {
        // False means a full poll passed with nothing queued. The wait starts anew after each idle
        // call, so work that takes 5 ms recurs about every 25 ms.
        if (!shared.cv.wait_for(lock, kIdlePoll, ready)) {
          lock.unlock();
          // A clear made during the wait is honoured.
          if (auto fn = idle_work()) {
            try {
              fn();
            } catch (...) {
              logger().warning("AudioThread idle work failed\n{}", base::describe_failure(std::current_exception()));
            }
          }
          continue;
        }
      } else {
        shared.cv.wait(lock, ready);
      }
      item = std::move(shared.queue.front());
      shared.queue.pop_front();
    }
    // Both markers have a null job and must be handled before begin. Items behind a stop stay
    // queued for thread_main to fail.
    if (item.kind == Item::Kind::stop) return;
    if (item.kind == Item::Kind::wake) continue;
    if (!item.job->begin()) continue;  // cancelled before the worker reached it
    std::exception_ptr error;
    try {
      item.fn();
    } catch (...) {
      error = std::current_exception();
    }
    item.job->finish(error);
  }
}

}  // namespace corvane::audio
