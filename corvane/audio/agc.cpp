#include "corvane/audio/agc.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/resampling.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.agc");
  return log;
}

constexpr double kEpsilon = 1e-12;
constexpr double kNoiseWindowS = 8.0;
constexpr int kNoiseSubWindows = 4;
constexpr double kPeakReleaseMs = 250.0;
constexpr double kGateExitFraction = 0.4;
constexpr double kGateHangMs = 300.0;

double dbfs(double amplitude) { return amplitude <= kEpsilon ? -120.0 : 20.0 * std::log10(amplitude); }

// Whole chunks of `chunk_duration_s` closest to `window_s` (ties to even),
// at least one.
std::int64_t chunks_in(double window_s, double chunk_duration_s) {
  const double chunks = base::round_half_even(window_s / std::max(chunk_duration_s, kEpsilon));
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(chunks));
}

}  // namespace

double alpha_from_time_constant(double chunk_duration_s, double time_constant_ms) {
  if (time_constant_ms <= 0.0) return 1.0;
  const double tau_s = time_constant_ms / 1000.0;
  return std::min(1.0, 1.0 - std::exp(-chunk_duration_s / tau_s));
}

std::int64_t soft_limit(std::span<float> samples, float knee) {
  const float headroom = std::max(1.0f - knee, static_cast<float>(kEpsilon));
  std::int64_t over = 0;
  for (float& sample : samples) {
    const float magnitude = std::fabs(sample);
    if (magnitude <= knee) continue;
    ++over;
    const float excess = (magnitude - knee) / headroom;
    sample = std::copysign(knee + headroom * std::tanh(excess), sample);
  }
  return over;
}

double AGC::NoiseTracker::update(double rms, std::int64_t chunk_samples, std::int64_t sub_window_samples) {
  partial_ = std::min(partial_, rms);
  samples_in_sub_ += chunk_samples;
  if (samples_in_sub_ >= sub_window_samples) {
    completed_.push_back(partial_);
    if (completed_.size() > static_cast<std::size_t>(kNoiseSubWindows)) completed_.pop_front();
    partial_ = kInfinity;
    samples_in_sub_ = 0;
  }
  double floor = kInfinity;
  for (const double minimum : completed_) floor = std::min(floor, minimum);
  floor = std::min(floor, partial_);
  level_ = std::isinf(floor) ? rms : floor;
  return level_;
}

bool AGC::SpeechGate::update(double rms, double noise_level, std::int64_t chunk_samples,
                             std::int64_t hang_samples) {
  const double enter = std::max(noise_floor_, noise_level * speech_ratio_);
  const double leave = enter * kGateExitFraction;
  if (rms >= enter) {
    open_ = true;
    below_samples_ = 0;
  } else if (open_) {
    if (rms >= leave) {
      below_samples_ = 0;
    } else {
      below_samples_ += chunk_samples;
      if (below_samples_ >= hang_samples) {
        open_ = false;
        below_samples_ = 0;
      }
    }
  }
  return open_;
}

double AGC::SpeechLevelFollower::update(double rms, double alpha) {
  level_ = level_ ? *level_ + alpha * (rms - *level_) : rms;
  return *level_;
}

double AGC::PeakFollower::update(double peak, double alpha) {
  level_ = peak > level_ ? peak : level_ + alpha * (peak - level_);
  return level_;
}

AGC::AGC(const AgcSettings& settings)
    : target_rms_(settings.target_rms),
      max_gain_(settings.max_gain),
      attack_ms_(settings.attack_ms),
      release_ms_(settings.release_ms),
      level_ms_(settings.level_ms),
      noise_floor_(settings.noise_floor),
      speech_ratio_(settings.speech_ratio),
      peak_ceiling_(std::clamp(settings.peak_ceiling, 0.1, 0.999)),
      sample_rate_(std::max<std::int64_t>(1, settings.sample_rate)),
      log_every_n_(settings.log_every_n),
      gate_(settings.speech_ratio, settings.noise_floor) {
  timing_for(static_cast<std::size_t>(std::max<std::int64_t>(1, settings.chunk_size)));
}

const AGC::Timing& AGC::timing_for(std::size_t chunk_samples) {
  if (timing_.chunk_samples == chunk_samples) return timing_;
  const double chunk_duration_s = static_cast<double>(chunk_samples) / static_cast<double>(sample_rate_);
  const auto n = static_cast<std::int64_t>(chunk_samples);
  timing_.chunk_samples = chunk_samples;
  timing_.attack_alpha = alpha_from_time_constant(chunk_duration_s, attack_ms_);
  timing_.release_alpha = alpha_from_time_constant(chunk_duration_s, release_ms_);
  timing_.level_alpha = alpha_from_time_constant(chunk_duration_s, level_ms_);
  timing_.peak_alpha = alpha_from_time_constant(chunk_duration_s, kPeakReleaseMs);
  timing_.sub_window_samples = chunks_in(kNoiseWindowS / kNoiseSubWindows, chunk_duration_s) * n;
  timing_.hang_samples = chunks_in(kGateHangMs / 1000.0, chunk_duration_s) * n;
  return timing_;
}

double AGC::solve_gain(double peak_envelope) const {
  const std::optional<double>& speech_level = speech_level_.level();
  double desired = current_gain_;
  if (speech_level && *speech_level > kEpsilon) desired = std::min(target_rms_ / *speech_level, max_gain_);
  if (peak_envelope > kEpsilon) desired = std::min(desired, peak_ceiling_ / peak_envelope);
  return std::max(desired, 1.0);
}

std::vector<std::int16_t> AGC::process(std::span<const std::int16_t> chunk) {
  if (chunk.empty()) return {};
  const Timing& timing = timing_for(chunk.size());
  const auto n = static_cast<std::int64_t>(chunk.size());

  scratch_.resize(chunk.size());
  double square_sum = 0.0;
  double peak = 0.0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const float value = static_cast<float>(chunk[i]) / 32768.0f;
    scratch_[i] = value;
    square_sum += static_cast<double>(value) * static_cast<double>(value);
    peak = std::max(peak, static_cast<double>(std::fabs(value)));
  }
  const double rms = std::sqrt(square_sum / static_cast<double>(n));

  // The gate judges the chunk against the noise level as it stood before it.
  const bool is_speech = gate_.update(rms, noise_.level(), n, timing.hang_samples);
  noise_.update(rms, n, timing.sub_window_samples);
  if (is_speech) speech_level_.update(rms, timing.level_alpha);
  const double peak_envelope = peak_.update(peak, timing.peak_alpha);

  const double desired_gain = solve_gain(peak_envelope);
  const double alpha = desired_gain < current_gain_ ? timing.attack_alpha : timing.release_alpha;
  current_gain_ = std::clamp(current_gain_ + alpha * (desired_gain - current_gain_), 1.0, std::max(max_gain_, 1.0));
  applied_gain_ = current_gain_;
  if (peak > kEpsilon) applied_gain_ = std::min(applied_gain_, 1.0 / peak);

  const auto gain = static_cast<float>(applied_gain_);
  for (float& value : scratch_) value *= gain;
  const std::int64_t limited_count = soft_limit(scratch_, static_cast<float>(peak_ceiling_));
  std::vector<std::int16_t> result(chunk.size());
  for (std::size_t i = 0; i < scratch_.size(); ++i) {
    scratch_[i] = std::clamp(scratch_[i], -1.0f, 1.0f);
    // Truncates toward zero; saturates, so a value the clamp let through
    // (NaN from settings not built through the knobs) stays defined.
    result[i] = to_pcm16(scratch_[i] * 32767.0f);
  }
  record_telemetry(rms, scratch_, limited_count, is_speech);
  return result;
}

void AGC::record_telemetry(double input_rms, std::span<const float> output, std::int64_t limited_count,
                           bool is_speech) {
  ++chunk_count_;
  if (is_speech) ++speech_chunks_;
  gain_sum_ += current_gain_;
  gain_min_ = std::min(gain_min_, current_gain_);
  gain_max_ = std::max(gain_max_, current_gain_);
  limited_samples_ += limited_count;
  last_input_rms_ = input_rms;
  double square_sum = 0.0;
  for (const float value : output) square_sum += static_cast<double>(value) * static_cast<double>(value);
  last_output_rms_ = std::sqrt(square_sum / static_cast<double>(output.size()));
  if (log_every_n_ <= 0 || chunk_count_ % log_every_n_ != 0) return;
  const auto count = static_cast<double>(chunk_count_);
  logger().debug(
      "AGC stats ({} chunks): gain={:.2f} applied={:.2f} avg={:.2f} min={:.2f} max={:.2f} in_rms={:.5f} ({:.1f} "
      "dBFS) out_rms={:.5f} ({:.1f} dBFS) speech_rms={:.5f} noise_rms={:.5f} speech={:.0f}% limited={}",
      chunk_count_, current_gain_, applied_gain_, gain_sum_ / count, gain_min_, gain_max_, last_input_rms_,
      dbfs(last_input_rms_), last_output_rms_, dbfs(last_output_rms_), speech_rms(), noise_rms(),
      100.0 * static_cast<double>(speech_chunks_) / count, limited_samples_);
}

}  // namespace corvane::audio
