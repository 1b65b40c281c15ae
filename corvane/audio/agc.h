#pragma once
// Automatic gain control of local-microphone speech: levels speech toward one
// RMS target from smoothed level estimates (a noise floor by minimum
// statistics, a hysteretic speech gate, a slow speech-level follower and a
// decaying peak envelope), never attenuates, and bends peaks above the
// ceiling through a soft limiter instead of clipping.
//
// Every coefficient and window length is fixed at construction from the
// expected chunk length; a chunk of another length (a 20 ms noise-cancelled
// frame, a 10 ms native packet) still moves each follower by one step, so
// the effective time constants, the noise window and the gate's hang
// stretch or shrink with it. No lock: calls must not overlap.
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

  // Minimum statistics over four completed sub-windows and the partial one.
  class NoiseTracker {
   public:
    explicit NoiseTracker(double chunk_duration_s);
    double level() const { return level_; }
    double update(double rms);

   private:
    std::int64_t chunks_per_sub_;
    std::deque<double> completed_;
    double partial_ = kInfinity;
    std::int64_t chunks_in_sub_ = 0;
    double level_ = 0.0;
  };

  class SpeechGate {
   public:
    SpeechGate(double chunk_duration_s, double speech_ratio, double noise_floor);
    bool is_open() const { return open_; }
    bool update(double rms, double noise_level);

   private:
    double speech_ratio_;
    double noise_floor_;
    std::int64_t hang_chunks_;
    bool open_ = false;
    std::int64_t below_count_ = 0;  // quiet chunks in a row while open
  };

  class SpeechLevelFollower {
   public:
    SpeechLevelFollower(double chunk_duration_s, double level_ms);
    const std::optional<double>& level() const { return level_; }
    double update(double rms);

   private:
    double alpha_;
    std::optional<double> level_;
  };

  class PeakFollower {
   public:
    explicit PeakFollower(double chunk_duration_s);
    double level() const { return level_; }
    double update(double peak);

   private:
    double alpha_;
    double level_ = 0.0;
  };

  double solve_gain(double peak_envelope) const;
  void record_telemetry(double input_rms, std::span<const float> output, std::int64_t limited_count, bool is_speech);

  double target_rms_;
  double max_gain_;
  double level_ms_;
  double noise_floor_;
  double speech_ratio_;
  double peak_ceiling_;
  std::int64_t log_every_n_;
  double attack_alpha_;
  double release_alpha_;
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
