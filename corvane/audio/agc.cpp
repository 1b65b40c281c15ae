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

AGC::NoiseTracker::NoiseTracker(double chunk_duration_s)
    : chunks_per_sub_(std::max<std::int64_t>(
          1, static_cast<std::int64_t>(base::round_half_even(
                 kNoiseWindowS / std::max(chunk_duration_s, kEpsilon) / kNoiseSubWindows)))) {}

double AGC::NoiseTracker::update(double rms) {
  partial_ = std::min(partial_, rms);
  if (++chunks_in_sub_ >= chunks_per_sub_) {
    completed_.push_back(partial_);
    if (completed_.size() > static_cast<std::size_t>(kNoiseSubWindows)) completed_.pop_front();
    partial_ = kInfinity;
    chunks_in_sub_ = 0;
  }
  double floor = kInfinity;
  for (const double minimum : completed_) floor = std::min(floor, minimum);
  floor = std::min(floor, partial_);
  level_ = std::isinf(floor) ? rms : floor;
  return level_;
}

AGC::SpeechGate::SpeechGate(double chunk_duration_s, double speech_ratio, double noise_floor)
    : speech_ratio_(speech_ratio),
      noise_floor_(noise_floor),
      hang_chunks_(std::max<std::int64_t>(1, static_cast<std::int64_t>(base::round_half_even(
                                                  (kGateHangMs / 1000.0) / std::max(chunk_duration_s, kEpsilon))))) {}

bool AGC::SpeechGate::update(double rms, double noise_level) {
  const double enter = std::max(noise_floor_, noise_level * speech_ratio_);
  const double leave = enter * kGateExitFraction;
  if (rms >= enter) {
    open_ = true;
    below_count_ = 0;
  } else if (open_) {
    if (rms >= leave) {
      below_count_ = 0;
    } else if (++below_count_ >= hang_chunks_) {
      open_ = false;
      below_count_ = 0;
    }
  }
  return open_;
}

AGC::SpeechLevelFollower::SpeechLevelFollower(double chunk_duration_s, double level_ms)
    : alpha_(alpha_from_time_constant(chunk_duration_s, level_ms)) {}

double AGC::SpeechLevelFollower::update(double rms) {
  level_ = level_ ? *level_ + alpha_ * (rms - *level_) : rms;
  return *level_;
}

AGC::PeakFollower::PeakFollower(double chunk_duration_s)
    : alpha_(alpha_from_time_constant(chunk_duration_s, kPeakReleaseMs)) {}

double AGC::PeakFollower::update(double peak) {
  level_ = peak > level_ ? peak : level_ + alpha_ * (peak - level_);
  return level_;
}

namespace {

// The expected chunk's length in seconds, from which every coefficient and
// window length derives.
double chunk_duration_of(const AgcSettings& settings) {
  return static_cast<double>(settings.chunk_size) / static_cast<double>(settings.sample_rate);
}

}  // namespace

AGC::AGC(const AgcSettings& settings)
    : target_rms_(settings.target_rms),
      max_gain_(settings.max_gain),
      level_ms_(settings.level_ms),
      noise_floor_(settings.noise_floor),
      speech_ratio_(settings.speech_ratio),
      peak_ceiling_(std::clamp(settings.peak_ceiling, 0.1, 0.999)),
      log_every_n_(settings.log_every_n),
      attack_alpha_(alpha_from_time_constant(chunk_duration_of(settings), settings.attack_ms)),
      release_alpha_(alpha_from_time_constant(chunk_duration_of(settings), settings.release_ms)),
      noise_(chunk_duration_of(settings)),
      gate_(chunk_duration_of(settings), settings.speech_ratio, settings.noise_floor),
      speech_level_(chunk_duration_of(settings), settings.level_ms),
      peak_(chunk_duration_of(settings)) {}

double AGC::solve_gain(double peak_envelope) const {
  const std::optional<double>& speech_level = speech_level_.level();
  double desired = current_gain_;
  if (speech_level && *speech_level > kEpsilon) desired = std::min(target_rms_ / *speech_level, max_gain_);
  if (peak_envelope > kEpsilon) desired = std::min(desired, peak_ceiling_ / peak_envelope);
  return std::max(desired, 1.0);
}

std::vector<std::int16_t> AGC::process(std::span<const std::int16_t> chunk) {
  if (chunk.empty()) return {};

  scratch_.resize(chunk.size());
  double square_sum = 0.0;
  double peak = 0.0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const float value = static_cast<float>(chunk[i]) / 32768.0f;
    scratch_[i] = value;
    square_sum += static_cast<double>(value) * static_cast<double>(value);
    peak = std::max(peak, static_cast<double>(std::fabs(value)));
  }
  const double rms = std::sqrt(square_sum / static_cast<double>(chunk.size()));

  // The gate judges the chunk against the noise level as it stood before it.
  const bool is_speech = gate_.update(rms, noise_.level());
  noise_.update(rms);
  if (is_speech) speech_level_.update(rms);
  const double peak_envelope = peak_.update(peak);

  const double desired_gain = solve_gain(peak_envelope);
  const double alpha = desired_gain < current_gain_ ? attack_alpha_ : release_alpha_;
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
