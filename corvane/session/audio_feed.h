#pragma once
// The engine's hooks at the audio boundary and its back-pressure probe:
//   - raw capture audio (capture thread) and voice-activity chunks (event
//     loop) reach the session recorder;
//   - every third voice-activity chunk becomes an `audio.amplitude` level
//     reading, submitted to the loop without waiting for the broadcast;
//   - phone-microphone frames from the UI link are handed to the ingest
//     worker, only while a phone-fed session runs;
//   - the pressure probe reads one sample of every real-time stage per tick,
//     and a judged change of pressure is logged and sent as
//     `pipeline.pressure`.
// None of the hooks waits or does input or output on the loop.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/diagnostics/pipeline_pressure.h"
#include "corvane/records/session_stats.h"

namespace corvane {

class SessionRecordingPort;

inline constexpr int kAmplitudeEveryN = 3;
inline constexpr double kDefaultAmplitudeGain = 2.5;

struct AmplitudeReading {
  double rms = 0.0;
  double peak = 0.0;

  bool operator==(const AmplitudeReading&) const = default;
};

// The display level of one chunk: samples scaled to [-1, 1) by 1/32768,
// root mean square and largest absolute value, each times `gain` and capped
// at 1.0. An empty chunk reads 0.0, 0.0.
AmplitudeReading measure_amplitude(std::span<const std::int16_t> chunk, double gain);

// One reading per `every_n` chunks. The count carries over between sessions.
class AmplitudeMeter {
 public:
  explicit AmplitudeMeter(double gain = kDefaultAmplitudeGain, int every_n = kAmplitudeEveryN)
      : gain_(gain), every_n_(every_n) {}

  std::optional<AmplitudeReading> on_chunk(std::span<const std::int16_t> chunk);
  double gain() const { return gain_; }

 private:
  double gain_;
  int every_n_;
  int skip_ = 0;
};

// The phone-audio ingest as the hooks and the probe see it.
class PhoneAudioIngestView {
 public:
  virtual ~PhoneAudioIngestView() = default;
  // Queues one frame without blocking; false when a frame was shed or no
  // worker runs.
  virtual bool submit(std::span<const std::uint8_t> frame) = 0;
  virtual bool is_running() const = 0;
  virtual std::int64_t queue_depth() const = 0;
  virtual std::int64_t queue_capacity() const = 0;
  virtual std::int64_t dropped_chunks() const = 0;
};

// What the probe reads besides the ingest; each a counter or a short lock.
struct PressureProbeSources {
  std::function<double()> loop_lag_p95_ms;
  std::function<double()> stt_backlog_seconds;
  std::function<std::int64_t()> stt_dropped_ms_total;
  std::function<std::optional<double>()> vad_latency_p95_ms;
  // The noise canceller's statistics map while noise cancellation is active
  // (a canceller exists and the microphone reports it active), else absent.
  std::function<std::optional<JsonValue>()> active_krisp_stats;
};

// One tick's sample; the ingest fields only while its worker runs.
PressureSample sample_pipeline_pressure(const PressureProbeSources& sources, const PhoneAudioIngestView* ingest,
                                        CounterDeltas& deltas);

// Logs a published pressure change ("Pipeline pressure %s: %s (session_id=%s,
// t+%dms)", info for "ok", warning otherwise) and sends it through `emit`
// (state, reasons, metrics, at_ms).
using EmitPipelinePressure = std::function<void(std::string_view state, const std::vector<std::string>& reasons,
                                                const base::Json& metrics, std::int64_t at_ms)>;
void report_pressure_transition(const PressureTransition& transition, const PressureSample& sample,
                                std::string_view session_id, const EmitPipelinePressure& emit);

class AudioFeed {
 public:
  struct Hooks {
    SessionRecordingPort* recorder = nullptr;     // null without session recording
    PhoneAudioIngestView* ingest = nullptr;   // null without phone audio
    std::function<bool()> use_websocket_audio;
    std::function<bool()> pipeline_running;
    // Submits `audio.amplitude` to the loop through its thread-safe
    // submission without waiting; sends nothing while the engine has no
    // loop. Nothing is sent when empty.
    std::function<void(double rms, double peak)> submit_amplitude;
  };

  AudioFeed(Hooks hooks, double amplitude_gain = kDefaultAmplitudeGain, int every_n = kAmplitudeEveryN);

  // The capture's raw-audio hook (capture thread).
  void on_raw_audio(std::span<const std::int16_t> chunk, std::int64_t sample_rate);
  // The voice-activity pipeline's per-chunk hook (event loop).
  void on_audio_chunk(std::span<const std::int16_t> chunk);
  // The UI link's binary-frame hook (event loop); constant time.
  void on_websocket_audio_bytes(std::span<const std::uint8_t> data);

 private:
  Hooks hooks_;
  AmplitudeMeter meter_;
};

}  // namespace corvane
