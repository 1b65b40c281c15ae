#pragma once
// The engine's audio thread: one long-lived background thread with a serial
// queue on which every microphone open, stop, switch, warm-up and input-level
// write runs, one at a time and in submission order. While native capture
// runs, its pump is registered as idle work and runs whenever the queue has
// stayed empty for a whole 20 ms poll. On Windows the thread owns a
// single-threaded COM apartment for its whole life.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/task_group.h"
#include "corvane/audio/audio_host.h"
#include "corvane/audio/audio_thread.h"

namespace corvane::audio {

// The result handle of one queued job: pending, then running, then done
// with its failure (null on success). Shared by the submitter and the worker.
class AudioJob {
 public:
  using Callback = std::function<void(std::exception_ptr)>;

  // Cancels a job that has not started: the worker then skips it, and its
  // completion callbacks run at once with the cancellation error. False when
  // the job is already running or done.
  bool cancel();
  bool done() const;
  bool cancelled() const;
  // The job's failure once done (the cancellation error when cancelled).
  std::exception_ptr error() const;
  // Runs `fn` with the job's failure on the thread that completes the job
  // (the worker), or at once on this thread when it is already done.
  void on_complete(Callback fn);

 private:
  friend class SerialAudioThread;
  enum class Phase { pending, running, done };
  bool begin();  // pending -> running; false when cancelled
  void finish(std::exception_ptr error);

  mutable std::mutex mutex_;
  Phase phase_ = Phase::pending;
  bool cancelled_ = false;
  std::exception_ptr error_;
  std::vector<Callback> callbacks_;
};

class SerialAudioThread final : public AudioThread {
 public:
  // Built without starting the thread.
  explicit SerialAudioThread(std::string name = "AudioThread", AudioHost host = this_host());
  // Shuts the thread down (5 s join bound); a thread still busy then is left
  // to finish on its own.
  ~SerialAudioThread() override;
  SerialAudioThread(const SerialAudioThread&) = delete;
  SerialAudioThread& operator=(const SerialAudioThread&) = delete;

  // Starts the worker unless it runs and waits up to 5 s for it to report
  // ready; otherwise throws std::runtime_error "AudioThread failed to start
  // within 5s" (the late worker still counts as alive and serves jobs).
  void start();

  bool is_alive() const override;

  // Registers the work run whenever the queue stays empty for 20 ms (empty:
  // clears it) and wakes the worker so it picks its wait anew. From any
  // thread, the worker included; a clear made on another thread may cross
  // one call that has already begun.
  void set_idle_work(std::function<void()> fn);

  // Queues `fn` and returns its handle at once; never runs it on the calling
  // thread. Throws std::runtime_error("AudioThread is not running") when the
  // worker does not run.
  std::shared_ptr<AudioJob> run(std::function<void()> fn);

  // `run` with `done` attached as its completion callback (on the worker);
  // false, with nothing queued, when the worker does not run.
  bool submit(std::function<void()> fn, AudioJob::Callback done = {});

  // Queues `fn` and completes on the caller's executor once it has run,
  // raising its failure. Cancelling the wait (the token, or the awaiting
  // operation's cancellation slot) cancels a job that has not started; a
  // running job runs to its end and its outcome is dropped.
  boost::asio::awaitable<void> run_async(std::function<void()> fn) override;
  boost::asio::awaitable<void> run_async(std::function<void()> fn, base::CancelToken token);

  // Clears the idle work, queues the stop marker behind everything already
  // queued and joins the worker for up to `timeout_s`; the jobs before the
  // marker are served first. When the worker is still busy after the bound,
  // logs a warning and keeps it (is_alive stays true). Jobs that arrive
  // behind the marker fail with "AudioThread is not running". Never call it
  // on the worker itself.
  void shutdown(double timeout_s = 5.0);

 private:
  struct Item {
    enum class Kind { job, wake, stop } kind = Kind::job;
    std::function<void()> fn;
    std::shared_ptr<AudioJob> job;
  };
  struct Shared {
    std::string name;
    AudioHost host;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> queue;
    bool thread_present = false;  // a worker was started and not yet joined
    bool started = false;         // it finished its COM set-up
    bool exited = true;           // it left its loop
    std::mutex idle_mutex;
    std::function<void()> idle_work;
  };
  bool alive_locked() const;
  void push(Item item);
  static void thread_main(std::shared_ptr<Shared> shared);
  static void serve(Shared& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace corvane::audio
