#pragma once
// The session's voice-activity pipeline as the orchestrator drives it: its
// model is loaded once at engine start, it is reset at every session start
// and runs as the session's "vad" task until the session stops.
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/task_group.h"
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
};

// What the pipeline is built with.
struct VadPipelineSetup {
  audio::AudioRingBuffer* ring_buffer = nullptr;
  double soft_pause_ms = 400.0;
  double hard_pause_ms = 665.0;
  std::function<void(const VadState&)> on_state_change = {};
  std::function<void(std::span<const std::int16_t> chunk)> on_audio_chunk = {};
  std::function<void()> on_speech_onset = {};
};

// This build has no voice-activity model runtime: the pipeline loads
// nothing, classifies nothing and reports no pause states. Its session task
// waits until cancelled.
class NullVadPipeline final : public VadPipeline {
 public:
  explicit NullVadPipeline(VadPipelineSetup setup) : setup_(std::move(setup)) {}
  void load_model() override;
  boost::asio::awaitable<void> run(base::CancelToken token) override;
  void reset() override {}
  void shutdown() override {}

 private:
  VadPipelineSetup setup_;
};

}  // namespace corvane
