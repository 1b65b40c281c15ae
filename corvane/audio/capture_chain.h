#pragma once
// The path of a captured block to the ring: mix-down to mono, the stream's
// own resampler to 16 kHz, noise cancellation, gain control and the ring
// write. ChunkConditioner is the conditioning every capture path shares (the
// PortAudio callback, replays, native frames, phone audio), so the
// per-session noise-cancellation switch cannot be bypassed. CaptureCallback
// is the block handler of one stream: while its stream is being validated
// it buffers blocks into the validation state, afterwards it delivers them.
//
// A failure inside the chain never stops capture: the block handler catches
// it per block, reports the first one through the status handler, and lets
// the audio on unconditioned (a block that cannot be brought to 16 kHz is
// dropped).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "corvane/audio/conditioning.h"
#include "corvane/audio/resampling.h"
#include "corvane/audio/stream_validation.h"

namespace corvane::audio {

// Gain control over one 16 kHz block; keeps state across blocks.
using GainControl = std::function<PcmBlock(std::span<const std::int16_t> pcm)>;
// The zero-padded last partial frame the noise canceller still holds.
using NoiseTailFlush = std::function<PcmBlock()>;
// Where conditioned 16 kHz blocks go (the ring's write).
using ChunkSink = std::function<void(std::span<const std::int16_t> pcm)>;
// Status texts of a stream ("input overflow", a callback failure).
using CaptureStatusHandler = std::function<void(const std::string& status)>;
// Pre-resample mono audio and its rate.
using RawAudioTap = std::function<void(std::span<const std::int16_t> pcm, std::int64_t rate_hz)>;

class ChunkConditioner {
 public:
  struct Stages {
    NoiseCanceller* noise_canceller = nullptr;
    NoiseTailFlush noise_flush = {};  // none: the canceller keeps its tail
    GainControl gain = {};            // none: no gain control
  };
  explicit ChunkConditioner(Stages stages);

  // The session's switch; takes effect on the next block of every path.
  void set_krisp_enabled(bool enabled) { krisp_enabled_ = enabled; }
  bool krisp_active() const { return stages_.noise_canceller != nullptr && krisp_enabled_; }
  // Neither stage would change a block: it may go to the ring as it is.
  bool passes_through() const { return !krisp_active() && !stages_.gain; }

  // The block through the canceller when it is active; none while it holds
  // the samples (nothing to write yet).
  std::optional<PcmBlock> apply_noise_suppression(std::span<const std::int16_t> pcm);
  // Noise cancellation, then gain control: the canceller hears the
  // microphone as captured, not boosted room noise.
  std::optional<PcmBlock> condition_chunk(std::span<const std::int16_t> pcm);
  PcmBlock apply_agc(std::span<const std::int16_t> pcm);
  // After the last packet of a stop: the canceller's tail through gain
  // control into `sink`, when noise cancellation is active and holds one.
  void flush_capture_tail(const ChunkSink& sink);

 private:
  Stages stages_;
  std::atomic<bool> krisp_enabled_{true};
  std::mutex gain_lock_;  // the gain control is reached from several threads
};

struct CaptureCallbackSetup {
  std::int64_t capture_rate = 16000;
  std::size_t channels = 1;
  ChunkConditioner* conditioner = nullptr;  // required
  ChunkSink sink;                           // required
  // Both may be empty; the capture passes forwarders that read its current
  // handlers, so a handler bound later still applies.
  CaptureStatusHandler status_handler = {};
  RawAudioTap raw_tap = {};
};

class CaptureCallback {
 public:
  // With a validation state the handler buffers every block there until the
  // validator activates it, and installs the state's replay and live sinks.
  explicit CaptureCallback(CaptureCallbackSetup setup, std::shared_ptr<LiveValidationState> validation = nullptr);
  ~CaptureCallback();
  CaptureCallback(const CaptureCallback&) = delete;
  CaptureCallback& operator=(const CaptureCallback&) = delete;

  // One block of interleaved frames. Never throws.
  void on_block(std::span<const std::int16_t> interleaved, CallbackStatus status = 0);

  // After the stream stopped: the noise canceller's tail, conditioned into
  // the sink.
  void flush_tail();

  std::int64_t capture_rate() const { return setup_.capture_rate; }
  const std::shared_ptr<LiveValidationState>& validation() const { return validation_; }
  // Whether a failure has been reported for this stream.
  bool failure_reported() const { return failure_reported_; }

 private:
  void deliver_live(PcmBlock mono, CallbackStatus status);
  void condition_and_write(PcmBlock pipeline);
  PcmBlock to_pipeline_rate(PcmBlock mono);
  bool collect(const PcmBlock& mono, CallbackStatus status);
  void report_failure(std::string_view stage, const std::exception& error);

  CaptureCallbackSetup setup_;
  std::shared_ptr<LiveValidationState> validation_;
  std::optional<PolyphaseResampler> resampler_;
  std::atomic<bool> failure_reported_{false};
};

// A PortAudio stream with the handler bound to it; the handler lives as long
// as the stream.
struct CaptureStream {
  std::unique_ptr<platform::portaudio::InputStream> stream;
  std::shared_ptr<CaptureCallback> callback;
};

// A stream handler that keeps `callback` alive as long as the stream.
StreamBlockCallback stream_callback_of(std::shared_ptr<CaptureCallback> callback);

}  // namespace corvane::audio
