#include "corvane/audio/serial_audio_thread.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/duration.h"
#include "base/log.h"

namespace corvane::audio {

namespace asio = boost::asio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio_thread");
  return log;
}

constexpr auto kStartBound = std::chrono::seconds(5);
constexpr const char* kNotRunning = "AudioThread is not running";

// The hand-back of one run_async: the audio thread posts the outcome to the
// awaiting loop unless the awaiting coroutine is already gone (its loop was
// torn down while a call still ran).
struct Completion {
  std::mutex mutex;
  bool abandoned = false;
  bool done = false;
  std::exception_ptr error;
  std::shared_ptr<asio::steady_timer> timer;
};

struct AbandonOnExit {
  std::shared_ptr<Completion> completion;
  ~AbandonOnExit() {
    std::lock_guard lock(completion->mutex);
    completion->abandoned = true;
  }
};

}  // namespace

SerialAudioThread::SerialAudioThread() : shared_(std::make_shared<Shared>()) {}

SerialAudioThread::~SerialAudioThread() {
  shutdown(5.0);
  if (thread_.joinable()) thread_.detach();
}

void SerialAudioThread::start() {
  std::unique_lock lock(shared_->mutex);
  if (shared_->running && !shared_->exited) return;
  if (thread_.joinable()) {
    // A thread that was told to exit and has not yet: it keeps its handle.
    throw std::runtime_error("AudioThread failed to start within 5s");
  }
  shared_->stopping = false;
  shared_->exited = false;
  thread_ = std::thread(&SerialAudioThread::thread_main, shared_);
  if (!shared_->cv.wait_for(lock, kStartBound, [this] { return shared_->running; })) {
    throw std::runtime_error("AudioThread failed to start within 5s");
  }
}

bool SerialAudioThread::is_alive() const {
  std::lock_guard lock(shared_->mutex);
  return thread_.joinable() && !shared_->exited;
}

bool SerialAudioThread::submit(std::function<void()> fn, std::function<void(std::exception_ptr)> done) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->running || shared_->stopping || shared_->exited) return false;
    shared_->jobs.push_back(Job{std::move(fn), std::move(done)});
  }
  shared_->cv.notify_all();
  return true;
}

asio::awaitable<void> SerialAudioThread::run_async(std::function<void()> fn) {
  auto completion = std::make_shared<Completion>();
  completion->timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                           asio::steady_timer::time_point::max());
  AbandonOnExit guard{completion};
  const bool queued = submit(std::move(fn), [completion](std::exception_ptr error) {
    std::lock_guard lock(completion->mutex);
    if (completion->abandoned) return;
    asio::post(completion->timer->get_executor(), [completion, error] {
      completion->done = true;
      completion->error = error;
      completion->timer->cancel();
    });
  });
  if (!queued) throw std::runtime_error(kNotRunning);
  while (!completion->done) {
    boost::system::error_code ec;
    co_await completion->timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (completion->error) std::rethrow_exception(completion->error);
}

void SerialAudioThread::shutdown(double timeout_s) {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    if (!thread_.joinable()) return;
    shared_->stopping = true;
    dropped.swap(shared_->jobs);
  }
  shared_->cv.notify_all();
  const auto not_running = std::make_exception_ptr(std::runtime_error(kNotRunning));
  for (auto& job : dropped) {
    if (job.done) job.done(not_running);
  }
  std::unique_lock lock(shared_->mutex);
  const auto bound = base::seconds(timeout_s);
  if (shared_->cv.wait_for(lock, bound, [this] { return shared_->exited; })) {
    lock.unlock();
    thread_.join();
    return;
  }
  lock.unlock();
  logger().warning("AudioThread did not exit within {:.1f}s -- still running", timeout_s);
}

void SerialAudioThread::thread_main(std::shared_ptr<Shared> shared) {
  {
    std::lock_guard lock(shared->mutex);
    shared->running = true;
  }
  shared->cv.notify_all();
  for (;;) {
    Job job;
    {
      std::unique_lock lock(shared->mutex);
      shared->cv.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
      if (shared->stopping) break;
      job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
    }
    std::exception_ptr error;
    try {
      job.fn();
    } catch (...) {
      error = std::current_exception();
    }
    if (job.done) {
      try {
        job.done(error);
      } catch (...) {
        logger().debug("Audio-thread completion callback raised");
      }
    }
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->running = false;
    shared->exited = true;
  }
  shared->cv.notify_all();
}

}  // namespace corvane::audio
