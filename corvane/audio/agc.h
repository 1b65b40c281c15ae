#pragma once
// Automatic gain control of local-microphone speech: levels speech toward one
// RMS target from smoothed level estimates (a noise floor by minimum
// statistics, a hysteretic speech gate, a slow speech-level follower and a
// decaying peak envelope), never attenuates, and bends peaks above the
// ceiling through a soft limiter instead of clipping.
//
// Chunks arrive in whatever length the capture path produces (32 ms device
// chunks, 20 ms noise-cancelled frames, 10 ms native packets). Every
// coefficient and window is therefore derived from the length of the chunk
// in hand, so the time constants, the noise window and the gate's hang hold
// their meaning in milliseconds whatever the chunking. No lock: calls must
// not overlap.
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "corvane/audio/conditioning.h"

namespace corvane::audio {

// The coefficient of a one-pole step that moves `time_constant_ms` per
// `chunk_duration_s`; 1.0 (instant) for a time constant of 0 or less.
double alpha_from_time_constant(double chunk_duration_s, double time_constant_ms);

// Samples whose magnitude exceeds `knee` bent toward full scale with tanh;
// gives the number of bent samples. The samples are changed in place.
std::int64_t soft_limit(std::span<float> samples, float knee);

class AGC {
 public:
  explicit AGC(const AgcSettings& settings = {});

  // One mono chunk levelled: a buffer of the same length. An empty chunk
  // comes back empty and moves no state.
  std::vector<std::int16_t> process(std::span<const std::int16_t> chunk);

  // The smoothed gain before the per-chunk peak cap.
  double current_gain() const { return current_gain_; }
  // The gain multiplied into the latest chunk.
  double applied_gain() const { return applied_gain_; }
  // The tracked noise level; 0.0 before the first chunk.
  double noise_rms() const { return noise_.level(); }
  // The tracked speech level; 0.0 while there is none.
  double speech_rms() const { return speech_level_.level().value_or(0.0); }

  double target_rms() const { return target_rms_; }
  double max_gain() const { return max_gain_; }
  double level_ms() const { return level_ms_; }
  double noise_floor() const { return noise_floor_; }
  double speech_ratio() const { return speech_ratio_; }
  double peak_ceiling() const { return peak_ceiling_; }

 private:
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();

  // Coefficients and window lengths for one chunk length.
  struct Timing {
    std::size_t chunk_samples = 0;
    double attack_alpha = 1.0;
    double release_alpha = 1.0;
    double level_alpha = 1.0;
    double peak_alpha = 1.0;
    std::int64_t sub_window_samples = 1;  // whole chunks of this length
    std::int64_t hang_samples = 1;        // whole chunks of this length
  };

  // Minimum statistics over four completed sub-windows and the partial one.
  class NoiseTracker {
   public:
    double level() const { return level_; }
    double update(double rms, std::int64_t chunk_samples, std::int64_t sub_window_samples);

   private:
    std::deque<double> completed_;
    double partial_ = kInfinity;
    std::int64_t samples_in_sub_ = 0;
    double level_ = 0.0;
  };

  class SpeechGate {
   public:
    SpeechGate(double speech_ratio, double noise_floor) : speech_ratio_(speech_ratio), noise_floor_(noise_floor) {}
    bool is_open() const { return open_; }
    bool update(double rms, double noise_level, std::int64_t chunk_samples, std::int64_t hang_samples);

   private:
    double speech_ratio_;
    double noise_floor_;
    bool open_ = false;
    std::int64_t below_samples_ = 0;  // quiet audio in a row while open
  };

  class SpeechLevelFollower {
   public:
    const std::optional<double>& level() const { return level_; }
    double update(double rms, double alpha);

   private:
    std::optional<double> level_;
  };

  class PeakFollower {
   public:
    double level() const { return level_; }
    double update(double peak, double alpha);

   private:
    double level_ = 0.0;
  };

  const Timing& timing_for(std::size_t chunk_samples);
  double solve_gain(double peak_envelope) const;
  void record_telemetry(double input_rms, std::span<const float> output, std::int64_t limited_count, bool is_speech);

  double target_rms_;
  double max_gain_;
  double attack_ms_;
  double release_ms_;
  double level_ms_;
  double noise_floor_;
  double speech_ratio_;
  double peak_ceiling_;
  std::int64_t sample_rate_;
  std::int64_t log_every_n_;
  Timing timing_;
  NoiseTracker noise_;
  SpeechGate gate_;
  SpeechLevelFollower speech_level_;
  PeakFollower peak_;
  double current_gain_ = 1.0;
  double applied_gain_ = 1.0;
  std::int64_t chunk_count_ = 0;
  std::int64_t speech_chunks_ = 0;
  double gain_sum_ = 0.0;
  double gain_min_ = kInfinity;
  double gain_max_ = 0.0;
  std::int64_t limited_samples_ = 0;
  double last_input_rms_ = 0.0;
  double last_output_rms_ = 0.0;
  std::vector<float> scratch_;
};

}  // namespace corvane::audio
