/*
 * Reduces captured audio to one channel and changes its sample rate with a polyphase low-pass
 * filter. The constructor designs the filter once and splits it into one row of weights per phase;
 * process() then appends input to a history, emits the outputs whose input window is complete and
 * drops what no later output needs. flush() pads the end with zeros, emits the rest and resets for
 * a new stream. Counts run from the start of the stream, so block sizes do not affect the result.
 */
#include "corvane/audio/resampling.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "corvane/audio/config.h"

namespace corvane::audio {

namespace {

constexpr double kKaiserBeta = 5.0;
// The cutoff is 1 / max(up, down), so this many zero crossings of the sinc lie on each side of its
// centre. A larger value sharpens the filter but adds delay and work.
constexpr std::int64_t kHalfLengthPerFactor = 10;

// The zeroth-order modified Bessel function of the first kind, by its
// power series; it converges quickly for the window's arguments (<= beta).
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double quarter_x2 = x * x / 4.0;
  for (int k = 1; k < 200; ++k) {
    // Builds each term from the one before, so no factorial has to be computed and overflow.
    term *= quarter_x2 / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// The low-pass prototype: a windowed sinc normalised to unit gain at DC,
// then scaled by `up` to make up for the zeros that upsampling stuffs in.
std::vector<double> design_filter(std::int64_t up, std::int64_t down, std::int64_t half_len) {
  const std::int64_t length = 2 * half_len + 1;
  // Relative to half the upsampled rate; the larger factor keeps the passband below half of both
  // the input and the output rate.
  const double cutoff = 1.0 / static_cast<double>(std::max(up, down));
  const double i0_beta = bessel_i0(kKaiserBeta);
  std::vector<double> taps(static_cast<std::size_t>(length));
  for (std::int64_t n = 0; n < length; ++n) {
    const double m = static_cast<double>(n - half_len);
    const double x = cutoff * m;
    const double sinc = m == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double ratio = 2.0 * static_cast<double>(n) / static_cast<double>(length - 1) - 1.0;
    // Rounding could push the difference slightly below zero at the window's ends, where sqrt
    // would give NaN.
    const double window = bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / i0_beta;
    taps[static_cast<std::size_t>(n)] = cutoff * sinc * window;
  }
  const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
  for (double& tap : taps) tap = tap / sum * static_cast<double>(up);
  return taps;
}

// Four running sums keep the additions independent, which the compiler
// cannot do itself for floats.
float dot(const float* a, const float* b, std::size_t n) {
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// Rounds up for non-negative a and positive b.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

}  // namespace

ResampleFactors compute_resample_factors(std::int64_t capture_rate, std::int64_t target_rate) {
  // Both rates must be positive. 48000 to 16000 gives up 1, down 3; 44100 to 16000 gives 160 and
  // 441.
  const std::int64_t g = std::gcd(capture_rate, target_rate);
  return {target_rate / g, capture_rate / g};
}

std::vector<std::int16_t> mix_to_mono(std::span<const std::int16_t> interleaved, std::size_t channels) {
  if (channels == 0 || interleaved.size() % channels != 0) {
    throw std::invalid_argument("mix_to_mono needs whole frames of at least one channel");
  }
  const std::size_t frames = interleaved.size() / channels;
  if (channels == 1) return {interleaved.begin(), interleaved.end()};
  std::vector<double> rms(channels, 0.0);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < channels; ++c) {
      const double s = static_cast<double>(static_cast<std::int32_t>(interleaved[f * channels + c]));
      rms[c] += s * s;
    }
  }
  for (double& level : rms) level = frames == 0 ? 0.0 : std::sqrt(level / static_cast<double>(frames));
  // max_element keeps the first of equal maxima: the lowest channel number.
  const std::size_t loudest = static_cast<std::size_t>(std::max_element(rms.begin(), rms.end()) - rms.begin());
  const double quiet = *std::min_element(rms.begin(), rms.end());
  std::vector<std::int16_t> mono(frames);
  // Averaging with a near-silent channel would weaken the voice: 10000 and 0 would give 5000. The
  // loudest is compared with the quietest channel, and the floor of 1.0 keeps tiny noise beside
  // digital silence from counting as dominant. The choice is made anew for each call.
  if (rms[loudest] >= DOMINANT_CHANNEL_RMS_RATIO * std::max(quiet, 1.0)) {
    for (std::size_t f = 0; f < frames; ++f) mono[f] = interleaved[f * channels + loudest];
    return mono;
  }
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0.0;
    for (std::size_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
    // Truncates toward zero, so 3 and 4 give 3, and -3 and -4 give -3. A mean of 16-bit samples
    // always fits.
    mono[f] = static_cast<std::int16_t>(std::trunc(sum / static_cast<double>(channels)));
  }
  return mono;
}

std::int16_t to_pcm16(float value) {
  // NaN fails both comparisons below, and converting it or an out-of-range float to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(value);
}

PolyphaseResampler::PolyphaseResampler(std::int64_t up, std::int64_t down) {
  if (up <= 0 || down <= 0) throw std::invalid_argument("resampling factors must be positive");
  const std::int64_t g = std::gcd(up, down);
  up_ = up / g;
  down_ = down / g;
  if (!passthrough()) {
    half_len_ = kHalfLengthPerFactor * std::max(up_, down_);
    const std::vector<double> taps = design_filter(up_, down_, half_len_);
    const auto length = static_cast<std::int64_t>(taps.size());
    // For 160/441 the filter has 8821 taps, so each of the 160 phases gets 56 slots; slots past
    // the last tap stay zero.
    taps_per_phase_ = static_cast<std::size_t>(ceil_div(length, up_));
    phases_.assign(static_cast<std::size_t>(up_) * taps_per_phase_, 0.0f);
    // Phase r weighs input i_max - j with tap r + j*up; stored reversed.
    for (std::int64_t r = 0; r < up_; ++r) {
      float* row = phases_.data() + static_cast<std::size_t>(r) * taps_per_phase_;
      for (std::size_t q = 0; q < taps_per_phase_; ++q) {
        const std::int64_t j = static_cast<std::int64_t>(taps_per_phase_ - 1 - q);
        const std::int64_t tap = r + j * up_;
        if (tap < length) row[q] = static_cast<float>(taps[static_cast<std::size_t>(tap)]);
      }
    }
  }
  reset();
}

void PolyphaseResampler::reset() {
  in_count_ = 0;
  out_count_ = 0;
  // Silence before the first input fills the earliest windows.
  const std::int64_t lead = static_cast<std::int64_t>(taps_per_phase_) - 1;
  history_.assign(static_cast<std::size_t>(std::max<std::int64_t>(lead, 0)), 0.0f);
  // The stream index of history_[0]; negative while the leading zeros are still held.
  history_start_ = -std::max<std::int64_t>(lead, 0);
}

// The newest input that output k needs. Adding half_len_ cancels the filter's delay, so output k
// lines up with input time k x down / up. For 1/3, output 0 needs input 30 and output 1 input 33.
std::int64_t PolyphaseResampler::window_end_input(std::int64_t k) const { return (k * down_ + half_len_) / up_; }

void PolyphaseResampler::emit_until(std::int64_t end, std::vector<float>& out) {
  for (; out_count_ < end; ++out_count_) {
    // For 160/441, output 0 has t = 4410: newest input 27, phase 90. The history must already
    // reach the newest input of every output below `end`.
    const std::int64_t t = out_count_ * down_ + half_len_;
    const std::int64_t newest = t / up_;
    const std::int64_t phase = t - newest * up_;
    const std::int64_t oldest = newest - static_cast<std::int64_t>(taps_per_phase_) + 1;
    const float* window = history_.data() + (oldest - history_start_);
    out.push_back(dot(phases_.data() + static_cast<std::size_t>(phase) * taps_per_phase_, window, taps_per_phase_));
  }
}

void PolyphaseResampler::drop_spent_history() {
  const std::int64_t next_oldest = window_end_input(out_count_) - static_cast<std::int64_t>(taps_per_phase_) + 1;
  // The bound by in_count_ keeps the erase within the samples received.
  const std::int64_t spent = std::min(next_oldest, in_count_) - history_start_;
  if (spent <= 0) return;
  history_.erase(history_.begin(), history_.begin() + spent);
  history_start_ += spent;
}

void PolyphaseResampler::process(std::span<const float> input, std::vector<float>& out) {
  if (passthrough()) {
    out.insert(out.end(), input.begin(), input.end());
    in_count_ += static_cast<std::int64_t>(input.size());
    out_count_ = in_count_;
    return;
  }
  history_.insert(history_.end(), input.begin(), input.end());
  in_count_ += static_cast<std::int64_t>(input.size());
  // Output k is complete once its newest input, window_end_input(k), has
  // arrived: k x down + half_len < in_count x up.
  const std::int64_t ready = in_count_ * up_ - half_len_;
  const std::int64_t end = ready <= 0 ? 0 : ceil_div(ready, down_);
  out.reserve(out.size() + static_cast<std::size_t>(std::max<std::int64_t>(end - out_count_, 0)));
  emit_until(end, out);
  drop_spent_history();
}

void PolyphaseResampler::flush(std::vector<float>& out) {
  if (!passthrough()) {
    // The whole stream yields its length x up / down, rounded up. After 480 inputs at 1/3 that is
    // 160; the last output needs input 507, so 28 zeros are added and the remaining 10 outputs
    // emitted.
    const std::int64_t total = ceil_div(in_count_ * up_, down_);
    if (total > out_count_) {
      const std::int64_t last_needed = window_end_input(total - 1);
      const std::int64_t have_until = history_start_ + static_cast<std::int64_t>(history_.size());
      if (last_needed >= have_until) history_.resize(history_.size() + static_cast<std::size_t>(last_needed - have_until + 1), 0.0f);
      emit_until(total, out);
    }
  }
  reset();
}

void PolyphaseResampler::process(std::span<const std::int16_t> input, std::vector<std::int16_t>& out) {
  scratch_in_.assign(input.begin(), input.end());
  scratch_out_.clear();
  // The explicit span selects the float overload. Samples keep their 16-bit scale, and to_pcm16
  // clamps any filter overshoot.
  process(std::span<const float>(scratch_in_), scratch_out_);
  for (float value : scratch_out_) out.push_back(to_pcm16(value));
}

void PolyphaseResampler::flush(std::vector<std::int16_t>& out) {
  // The float overload appends, so results of the previous call must be cleared first.
  scratch_out_.clear();
  flush(scratch_out_);
  for (float value : scratch_out_) out.push_back(to_pcm16(value));
}

}  // namespace corvane::audio
