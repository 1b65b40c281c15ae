#include "corvane/audio/vad_pipeline.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/log.h"
#include "corvane/audio/ring_buffer.h"

namespace corvane {

namespace asio = boost::asio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.vad");
  return log;
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string failure_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

// -- InferenceJob ------------------------------------------------------------

struct InferenceJob::State {
  mutable std::mutex mutex;
  mutable std::condition_variable finished;
  Status status = Status::QUEUED;
  std::exception_ptr error;
  std::function<void()> work;
  std::function<void(const InferenceJob&)> on_finish;
};

InferenceJob::Status InferenceJob::status() const {
  std::lock_guard lock(state_->mutex);
  return state_->status;
}

std::exception_ptr InferenceJob::error() const {
  std::lock_guard lock(state_->mutex);
  return state_->error;
}

bool InferenceJob::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->finished.wait_for(lock, timeout, [&] {
    return state_->status == Status::DONE || state_->status == Status::FAILED || state_->status == Status::CANCELLED;
  });
}

namespace {

// Marks the job finished and runs its completion on the calling thread.
void finish(const std::shared_ptr<InferenceJob::State>& state, InferenceJob::Status status, std::exception_ptr error) {
  std::function<void(const InferenceJob&)> on_finish;
  {
    std::lock_guard lock(state->mutex);
    state->status = status;
    state->error = std::move(error);
    state->work = nullptr;
    on_finish = std::move(state->on_finish);
  }
  state->finished.notify_all();
  if (on_finish) on_finish(InferenceJob(state));
}

}  // namespace

// -- InferenceWorker -----------------------------------------------------------

// One thread that runs submissions strictly in order. A submission that has
// not started can be withdrawn; stopping withdraws them all and lets the
// running one finish.
class InferenceWorker {
 public:
  InferenceWorker() : thread_([this] { main(); }) {}
  ~InferenceWorker() {
    stop();
    if (thread_.joinable()) thread_.join();
  }
  InferenceWorker(const InferenceWorker&) = delete;
  InferenceWorker& operator=(const InferenceWorker&) = delete;

  InferenceJob submit(std::function<void()> work, std::function<void(const InferenceJob&)> on_finish) {
    auto state = std::make_shared<InferenceJob::State>();
    state->work = std::move(work);
    state->on_finish = std::move(on_finish);
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        queue_.push_back(state);
        queued = true;
      }
    }
    // Woken after the lock is released: a thread woken while it is still
    // held would wake only to wait for it again, twice a frame.
    if (queued) {
      wake_.notify_one();
    } else {
      finish(state, InferenceJob::Status::CANCELLED, nullptr);
    }
    return InferenceJob(state);
  }

  // True when the job had not started and is now cancelled.
  bool withdraw(const InferenceJob& job) {
    const std::shared_ptr<InferenceJob::State>& state = job.state_;
    {
      std::lock_guard lock(mutex_);
      const auto it = std::find(queue_.begin(), queue_.end(), state);
      if (it == queue_.end()) return false;
      queue_.erase(it);
    }
    finish(state, InferenceJob::Status::CANCELLED, nullptr);
    return true;
  }

  // Withdraws every queued submission; the running one finishes on the
  // thread, which then ends. Does not wait.
  void stop() {
    std::deque<std::shared_ptr<InferenceJob::State>> withdrawn;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      withdrawn.swap(queue_);
    }
    wake_.notify_all();
    for (const auto& state : withdrawn) finish(state, InferenceJob::Status::CANCELLED, nullptr);
  }

 private:
  void main() {
    pthread_setname_np(pthread_self(), "vad-inference");
    for (;;) {
      std::shared_ptr<InferenceJob::State> state;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        state = queue_.front();
        queue_.pop_front();
        std::lock_guard job_lock(state->mutex);
        state->status = InferenceJob::Status::RUNNING;
      }
      std::function<void()> work;
      {
        std::lock_guard job_lock(state->mutex);
        work = std::move(state->work);
      }
      try {
        if (work) work();
        finish(state, InferenceJob::Status::DONE, nullptr);
      } catch (...) {
        finish(state, InferenceJob::Status::FAILED, std::current_exception());
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<InferenceJob::State>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

// -- SileroVadPipeline ---------------------------------------------------------

void log_reset_failure(const InferenceJob& job) {
  try {
    if (job.status() != InferenceJob::Status::FAILED) return;
    logger().warning("Silero VAD state reset failed on the inference worker: {}", failure_text(job.error()));
  } catch (...) {
    // A completion callback that raised would reach the worker's thread.
  }
}

namespace {

audio::AudioRingBuffer& required_ring(audio::AudioRingBuffer* ring) {
  if (!ring) throw std::invalid_argument("the voice-activity pipeline needs a ring buffer");
  return *ring;
}

PauseClassifierOptions classifier_options(VadPipelineSetup& setup, VadPipelineDeps& deps) {
  PauseClassifierOptions options;
  options.soft_pause_ms = setup.soft_pause_ms;
  options.hard_pause_ms = setup.hard_pause_ms;
  options.on_state_change = std::move(setup.on_state_change);
  options.on_speech_onset = std::move(setup.on_speech_onset);
  options.short_pause_ms = setup.short_pause_ms;
  options.tuning = deps.tuning;
  options.clock = std::move(deps.classifier_clock);
  return options;
}

}  // namespace

SileroVadPipeline::SileroVadPipeline(VadPipelineSetup setup, VadPipelineDeps deps)
    : ring_(required_ring(setup.ring_buffer)),
      vad_(std::make_shared<SileroVad>(deps.model_locations, deps.open_session)),
      classifier_(classifier_options(setup, deps)),
      on_audio_chunk_(std::move(setup.on_audio_chunk)),
      monotonic_s_(deps.monotonic_s ? std::move(deps.monotonic_s) : std::function<double()>(steady_seconds)) {}

SileroVadPipeline::~SileroVadPipeline() {
  // Joining here, not in shutdown: a worker may still be finishing an
  // inference whose result it posts to the loop, which outlives the pipeline.
  shutdown();
  retired_workers_.clear();
}

void SileroVadPipeline::load_model() { vad_->load(); }

std::shared_ptr<InferenceWorker> SileroVadPipeline::executor() {
  if (!inference_executor_) inference_executor_ = std::make_shared<InferenceWorker>();
  return inference_executor_;
}

void SileroVadPipeline::add_latency(double ms) {
  if (inference_latency_ms_.size() >= LATENCY_WINDOW) inference_latency_ms_.pop_front();
  inference_latency_ms_.push_back(ms);
}

std::optional<double> SileroVadPipeline::inference_latency_p95_ms() const {
  if (inference_latency_ms_.empty()) return std::nullopt;
  std::vector<double> sorted(inference_latency_ms_.begin(), inference_latency_ms_.end());
  std::sort(sorted.begin(), sorted.end());
  const auto n = static_cast<std::int64_t>(sorted.size());
  const auto index = std::max<std::int64_t>(
      0, std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(std::ceil(static_cast<double>(n) * 0.95)) - 1));
  return sorted[static_cast<std::size_t>(index)];
}

InferenceJob SileroVadPipeline::reset_session() {
  classifier_.reset();
  speech_timeline_.clear();
  inference_latency_ms_.clear();
  return executor()->submit([vad = vad_] { vad->reset(); }, log_reset_failure);
}

void SileroVadPipeline::shutdown() {
  if (!inference_executor_) return;
  inference_executor_->stop();
  retired_workers_.push_back(std::move(inference_executor_));
  inference_executor_.reset();
}

namespace {

// One frame's score as the loop and the worker share it: the frame's audio,
// its probability and the job's end. Shared, since the worker may still
// hold it after a cancellation.
struct ScoreSlot {
  std::vector<std::int16_t> pcm;
  double probability = 0.0;
  base::AsyncEvent arrived;
  bool cancelled = false;
  std::exception_ptr error;
};

}  // namespace

asio::awaitable<void> SileroVadPipeline::run(base::CancelToken token) {
  logger().info("VAD pipeline started");
  const asio::any_io_executor loop = co_await asio::this_coro::executor;
  const std::shared_ptr<InferenceWorker> worker = executor();
  audio::VadChunkStream frames = ring_.iter_vad_chunks_stamped();
  // The recognition audio waits for this stage's judgement, so that the
  // pauses it reports follow the audio they describe; it lets go when the
  // stage ends.
  ring_.attach_vad_gate();
  struct Detach {
    audio::AudioRingBuffer& ring;
    ~Detach() { ring.detach_vad_gate(); }
  } detach{ring_};
  for (;;) {
    audio::VadChunk chunk = co_await frames.next(token);
    auto slot = std::make_shared<ScoreSlot>();
    slot->pcm = std::move(chunk.pcm);
    const std::span<const std::int16_t> pcm(slot->pcm);

    // Scoring, off the loop; one frame is in flight, so frames are scored
    // in capture order. A failure of the model ends the run.
    const double t0 = monotonic_s_();
    InferenceJob job = worker->submit([vad = vad_, slot] { slot->probability = vad->process_chunk(slot->pcm); },
                                      [loop, slot](const InferenceJob& done) {
                                        const InferenceJob::Status status = done.status();
                                        std::exception_ptr error = done.error();
                                        asio::post(loop, [slot, status, error] {
                                          slot->cancelled = status == InferenceJob::Status::CANCELLED;
                                          slot->error = error;
                                          slot->arrived.set();
                                        });
                                      });
    std::exception_ptr wait_error;
    try {
      co_await slot->arrived.wait(std::nullopt, token);
    } catch (...) {
      wait_error = std::current_exception();
    }
    if (wait_error) {
      // Not started yet: withdrawn. Already running: it finishes on the
      // worker and its score is dropped; the next reset clears the state
      // it advanced.
      worker->withdraw(job);
      std::rethrow_exception(wait_error);
    }
    if (slot->cancelled) base::throw_cancelled();  // the worker was shut down
    if (slot->error) std::rethrow_exception(slot->error);
    add_latency((monotonic_s_() - t0) * 1000.0);
    const VadState reading = classifier_.update(slot->probability, pcm);
    speech_timeline_.record(chunk.position, audio::capture_samples_to_ms(static_cast<std::int64_t>(pcm.size())),
                            reading.is_speech);
    if (on_audio_chunk_) on_audio_chunk_(pcm);
    // After the pause reports the frame caused were handed on.
    ring_.note_vad_judged(chunk.position.start_ms + audio::capture_samples_to_ms(static_cast<std::int64_t>(pcm.size())),
                          chunk.position.generation);
  }
}

}  // namespace corvane
