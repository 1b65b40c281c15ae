#pragma once
// The engine's audio thread: one background thread with a serial queue on
// which every microphone open, stop, switch, warm-up and input-level write
// runs, one at a time and in submission order.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "corvane/audio/audio_thread.h"

namespace corvane::audio {

class SerialAudioThread final : public AudioThread {
 public:
  // Built without starting the thread.
  SerialAudioThread();
  // Shuts the thread down (5 s join bound); a thread still busy then is left
  // to finish on its own and never reports back.
  ~SerialAudioThread() override;
  SerialAudioThread(const SerialAudioThread&) = delete;
  SerialAudioThread& operator=(const SerialAudioThread&) = delete;

  // Starts the thread unless it runs and waits up to 5 s for it to report
  // ready; otherwise throws std::runtime_error "AudioThread failed to start
  // within 5s".
  void start();

  bool is_alive() const override;

  // Queues `fn` and returns at once; `done` runs on the audio thread after
  // `fn` with its failure (null on success). False, with nothing queued, when
  // the thread does not run.
  bool submit(std::function<void()> fn, std::function<void(std::exception_ptr)> done = {});

  // Queues `fn` and completes on the caller's executor once it has run,
  // raising its failure. Raises std::runtime_error("AudioThread is not
  // running") when the thread does not run.
  boost::asio::awaitable<void> run_async(std::function<void()> fn) override;

  // Tells the thread to exit after the call in hand and joins it for up to
  // `timeout_s`. Calls still queued are not run: their awaiters get
  // "AudioThread is not running". When the thread is still busy after the
  // bound, logs a warning and keeps it (is_alive stays true). Idempotent.
  void shutdown(double timeout_s = 5.0);

 private:
  struct Job {
    std::function<void()> fn;
    std::function<void(std::exception_ptr)> done;
  };
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Job> jobs;
    bool running = false;
    bool stopping = false;
    bool exited = false;
  };
  static void thread_main(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace corvane::audio
