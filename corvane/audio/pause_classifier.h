#pragma once
// Turns the model's per-frame speech probabilities into the engine's pause
// classes (speaking, trailing, short, soft and hard pause), measures how
// long the user has been silent and keeps the session's voice-activity
// counters. Two debounces steady it: a run of silence frames before the
// silence timer starts, and a run of speech frames before speech is
// confirmed again.
//
// The silence timer runs on the audio itself: a frame lasts as long as its
// samples (32 ms), however late or early it is classified, so a busy
// machine that scores frames slower than they are spoken, or in a burst
// after a stall, classifies the same pauses as an idle one. The wall clock
// only stamps the readings (VadState.ts_ms) and the speech times reported
// upstream; the monotonic clock the latest speech frame.
//
// One thread classifies, and both handlers are called synchronously from
// update(). The three knobs the proxy may retune (soft and hard pause,
// speech threshold) are atomic, so that the owner may write them from
// another thread while frames are classified: each is read whole, and a new
// value takes effect on the next frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "corvane/records/models.h"

namespace corvane {

// The tuning values of voice activity, read from the environment once.
struct VadTuning {
  double speech_threshold = 0.3;     // VAD_SPEECH_THRESHOLD, 0..1
  double min_signal_energy = 0.002;  // VAD_MIN_SIGNAL_ENERGY, 0..1 (RMS, full scale 1.0)
  bool energy_gate_enabled = true;   // VAD_ENERGY_GATE_ENABLED
  std::int64_t telemetry_every_n_frames = 8;  // VAD_TELEMETRY_EVERY_N_FRAMES, 1..10000
  std::int64_t min_silence_frames = 3;        // VAD_MIN_SILENCE_FRAMES, 1..50
  std::int64_t min_speech_frames = 2;         // VAD_MIN_SPEECH_FRAMES, 1..50
  double default_short_pause_ms = 150.0;      // VAD_SHORT_PAUSE_MS, 0..1000

  // Reads the variables from the process environment now.
  static VadTuning from_env();
  bool operator==(const VadTuning&) const = default;
};

// The process's values, read on the first call.
const VadTuning& vad_tuning();

// The two clocks the classifier reads, once each per frame.
struct VadClock {
  std::function<std::int64_t()> wall_ms;  // ms since the Unix epoch
  std::function<double()> monotonic_s;
  // The system clock and the steady clock.
  static VadClock system();
};

// A frame's RMS level on a full scale of 1.0, in single precision; 0.0 for
// no samples.
double frame_energy(std::span<const std::int16_t> samples);

struct PauseClassifierOptions {
  double soft_pause_ms = 250.0;
  double hard_pause_ms = 700.0;
  std::function<void(PauseState, const VadState&)> on_state_change = {};
  std::function<void()> on_speech_onset = {};
  // The tuning's default_short_pause_ms when absent.
  std::optional<double> short_pause_ms = std::nullopt;
  // vad_tuning() when absent.
  std::optional<VadTuning> tuning = std::nullopt;
  // VadClock::system() when a member is empty.
  VadClock clock = {};
};

// The knobs of a running classifier that the proxy's configuration retunes.
struct PauseKnobs {
  double soft_pause_ms = 250.0;
  double hard_pause_ms = 700.0;
  double speech_threshold = 0.3;

  bool operator==(const PauseKnobs&) const = default;
};

class PauseClassifier {
 public:
  explicit PauseClassifier(PauseClassifierOptions options = {});

  // Classifies one frame; may call either handler before it returns. An
  // absent chunk counts as a frame without samples.
  VadState update(double speech_prob, std::optional<std::span<const std::int16_t>> audio_chunk = std::nullopt);
  // Back to speaking with every counter at zero; keeps the settings and the
  // handlers and calls no handler.
  void reset();

  // The three retunable knobs, each read or written whole; safe from any
  // thread. A frame classified while a write is under way may see some of
  // the new values and not yet the others.
  PauseKnobs knobs() const;
  void set_knobs(const PauseKnobs& knobs);

  // Settings, read afresh at every frame.
  double short_pause_ms;
  std::atomic<double> soft_pause_ms;
  std::atomic<double> hard_pause_ms;
  std::atomic<double> speech_threshold;
  std::function<void(PauseState, const VadState&)> on_state_change;
  std::function<void()> on_speech_onset;

  PauseState state() const { return state_; }
  std::int64_t silence_duration_ms() const { return silence_duration_ms_; }
  std::int64_t last_speech_frame_ts_ms() const { return last_speech_frame_ts_ms_; }
  double last_speech_frame_mono() const { return last_speech_frame_mono_; }
  std::int64_t speech_duration_ms() const { return speech_duration_ms_; }
  std::int64_t audio_frames() const { return audio_frames_; }
  std::int64_t signal_frames() const { return signal_frames_; }
  double peak_energy() const { return peak_energy_; }
  std::int64_t silero_speech_frames() const { return silero_speech_frames_; }
  std::int64_t first_speech_frame_ts_ms() const { return first_speech_frame_ts_ms_; }

 private:
  VadTuning tuning_;
  VadClock clock_;
  PauseState state_ = PauseState::SPEAKING;
  // Monotonic ms at which the silence timer started; absent while none runs.
  // Where the silence timer started, on the audio clock: the summed length
  // of the frames classified before it.
  std::optional<std::int64_t> silence_start_audio_ms_;
  std::int64_t audio_clock_ms_ = 0;
  std::int64_t silence_duration_ms_ = 0;
  std::int64_t frame_count_ = 0;
  std::int64_t consecutive_silence_ = 0;
  std::int64_t consecutive_speech_ = 0;
  std::int64_t speech_duration_ms_ = 0;
  std::int64_t last_speech_frame_ts_ms_ = 0;
  double last_speech_frame_mono_ = 0.0;
  std::int64_t audio_frames_ = 0;
  std::int64_t signal_frames_ = 0;
  double peak_energy_ = 0.0;
  std::int64_t silero_speech_frames_ = 0;
  std::int64_t first_speech_frame_ts_ms_ = 0;
};

}  // namespace corvane
