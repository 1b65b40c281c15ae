#pragma once
// The session's voice-activity pipeline as the orchestrator drives it: its
// model is loaded once at engine start, it is reset at every session start
// and runs as the session's "vad" task until the session stops.
//
// SileroVadPipeline reads the ring's 32 ms frames, has the model score each
// one on a single inference worker thread ("vad-inference"), feeds the
// score to the pause classifier, records the frame's speech decision in the
// speech timeline and hands the frame to the engine's audio hook. Inference
// runs off the loop, where it would delay the recognition sender; one worker
// keeps the frames in order, which the recurrent model needs; the classifier
// and every callback stay on the loop. The frames waiting when a batch
// starts go to the worker together, so that a busy machine, where each
// round trip costs two wake-ups, keeps pace with the speaker.
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"
#include "corvane/audio/pause_classifier.h"
#include "corvane/audio/speech_timeline.h"
#include "corvane/audio/vad_model.h"
#include "corvane/records/models.h"

namespace corvane {

namespace audio {
class AudioRingBuffer;
}

class VadPipeline {
 public:
  virtual ~VadPipeline() = default;
  // Blocking: loads the model (once, off the loop).
  virtual void load_model() = 0;
  // The session task: reads 32 ms chunks from the ring and classifies them
  // until `token` is cancelled, which it raises.
  virtual boost::asio::awaitable<void> run(base::CancelToken token) = 0;
  // Pause classifier, speech timeline and model state back to a new session.
  virtual void reset() = 0;
  // Stops the inference worker without waiting; queued inference is dropped.
  virtual void shutdown() = 0;
  // Monotonic seconds of the classifier's most recent speech frame; 0 when
  // it has heard none.
  virtual double last_speech_frame_mono() const { return 0.0; }
  // The classifier with the session's counters; none without one.
  virtual const PauseClassifier* classifier() const { return nullptr; }
  // Retunes the running classifier; the next frame classifies with the new
  // knobs. Does nothing without a classifier.
  virtual void set_pause_knobs(const PauseKnobs&) {}
  // The recent 95th-percentile inference latency; none before any frame.
  virtual std::optional<double> inference_latency_p95_ms() const { return std::nullopt; }
  // The per-frame speech decisions on the capture clock; a pipeline that
  // records none answers with a timeline that stays empty.
  virtual const audio::SpeechTimeline& speech_timeline() const { return no_speech_; }

 private:
  audio::SpeechTimeline no_speech_{1};
};

// What the pipeline is built with.
struct VadPipelineSetup {
  audio::AudioRingBuffer* ring_buffer = nullptr;
  double soft_pause_ms = 400.0;
  double hard_pause_ms = 665.0;
  std::function<void(PauseState, const VadState&)> on_state_change = {};
  std::function<void(std::span<const std::int16_t> chunk)> on_audio_chunk = {};
  std::function<void()> on_speech_onset = {};
  // The tuning's default short pause when absent.
  std::optional<double> short_pause_ms = std::nullopt;
};

// What the real pipeline runs on besides its setup; tests replace them.
struct VadPipelineDeps {
  VadModelLocations model_locations = VadModelLocations::engine();
  VadSessionFactory open_session = open_native_vad_session;
  // The pause classifier's clocks (the system's when empty).
  VadClock classifier_clock = {};
  // vad_tuning() when absent.
  std::optional<VadTuning> tuning = std::nullopt;
  // Monotonic seconds for the latency figure and the failure log's rate;
  // the steady clock when empty.
  std::function<double()> monotonic_s = {};
};

// The completion handle of one submission to the inference worker.
class InferenceWorker;

class InferenceJob {
 public:
  enum class Status { QUEUED, RUNNING, DONE, FAILED, CANCELLED };
  struct State;

  InferenceJob() = default;
  explicit InferenceJob(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  Status status() const;
  // The failure of a FAILED job; null otherwise.
  std::exception_ptr error() const;
  // Blocks until the job is done, failed or cancelled, or `timeout` passes;
  // true when it has finished.
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  friend class InferenceWorker;
  std::shared_ptr<State> state_;
};

class SileroVadPipeline final : public VadPipeline {
 public:
  static constexpr std::size_t LATENCY_WINDOW = 150;  // about 4.8 s of frames

  // Builds the model wrapper, the classifier and the timeline; starts no
  // thread and loads no model. Throws std::invalid_argument without a ring.
  explicit SileroVadPipeline(VadPipelineSetup setup, VadPipelineDeps deps = {});
  ~SileroVadPipeline() override;
  SileroVadPipeline(const SileroVadPipeline&) = delete;
  SileroVadPipeline& operator=(const SileroVadPipeline&) = delete;

  void load_model() override;
  // Never ends on a failing frame: a failure of the inference, the
  // classifier, the timeline or the audio hook is logged (rate-limited) and
  // the next frame follows. Ends only by cancellation.
  boost::asio::awaitable<void> run(base::CancelToken token) override;
  void reset() override { (void)reset_session(); }
  // Loop-owned state is reset at once; the model's reset is queued on the
  // worker behind any inference still running there. Returns its handle.
  InferenceJob reset_session();
  void shutdown() override;

  double last_speech_frame_mono() const override { return classifier_.last_speech_frame_mono(); }
  const PauseClassifier* classifier() const override { return &classifier_; }
  void set_pause_knobs(const PauseKnobs& knobs) override { classifier_.set_knobs(knobs); }
  const audio::SpeechTimeline& speech_timeline() const override { return speech_timeline_; }
  std::optional<double> inference_latency_p95_ms() const override;

 private:
  std::shared_ptr<InferenceWorker> executor();
  void add_latency(double ms);

  audio::AudioRingBuffer& ring_;
  std::shared_ptr<SileroVad> vad_;
  PauseClassifier classifier_;
  std::function<void(std::span<const std::int16_t>)> on_audio_chunk_;
  audio::SpeechTimeline speech_timeline_;
  std::shared_ptr<InferenceWorker> inference_executor_;
  // Released workers, joined when the pipeline goes: their thread may still
  // finish an inference and post its result to the loop.
  std::vector<std::shared_ptr<InferenceWorker>> retired_workers_;
  std::deque<double> inference_latency_ms_;
  std::function<double()> monotonic_s_;
};

// The model reset's completion: a failure is logged once as a warning, a
// cancellation not at all. Never raises.
void log_reset_failure(const InferenceJob& job);

}  // namespace corvane
