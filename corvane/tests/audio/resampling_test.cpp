// The polyphase resampler against a direct-form reference computed here in
// double precision (zero-stuff, filter, decimate), its streaming across
// blocks, its output count and its filter's pass and stop bands; the
// rational factors, the mono mix-down and the conversion to 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "corvane/audio/resampling.h"

namespace corvane::audio {
namespace {

// Checks the resampler against a slow reference that works straight from the definition, and by
// properties that need no reference. reference_filter and reference_resample compute the expected
// signal in double precision, and one_block runs the streaming resampler over the same input. A
// stream reaches its full output count only with flush, which gives the outputs still held back by
// the filter's delay. The conversion to 16 bits, the rate factors and the mix-down are checked on
// literal values.
constexpr double kFullScale = 32768.0;

// The resampling filter, designed independently: a Kaiser-windowed sinc
// (beta 5, cut-off 1/max(up, down), 10 x max(up, down) taps a side), unit DC
// gain, times up.
std::vector<double> reference_filter(std::int64_t up, std::int64_t down) {
  const std::int64_t max_factor = std::max(up, down);
  // For 48000 to 16000 the factors are 1 and 3, so half is 30 and the filter has 61 taps. The odd
  // length puts one tap exactly in the middle, which makes the delay a whole number of samples.
  const std::int64_t half = 10 * max_factor;
  const std::int64_t length = 2 * half + 1;
  const double cutoff = 1.0 / static_cast<double>(max_factor);
  std::vector<double> h(static_cast<std::size_t>(length));
  double sum = 0.0;
  for (std::int64_t n = 0; n < length; ++n) {
    const double m = static_cast<double>(n - half);
    const double arg = std::numbers::pi * cutoff * m;
    // The middle tap would be 0 / 0; the limit of the sinc there is 1.
    const double sinc = m == 0.0 ? 1.0 : std::sin(arg) / arg;
    const double r = static_cast<double>(n - half) / static_cast<double>(half);
    // r runs from -1 to 1 and reaches both ends exactly, so the square root never gets a negative
    // argument. The window is 1 in the middle and falls to 1 / I0(5) at the edges.
    const double window = std::cyl_bessel_i(0.0, 5.0 * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, 5.0);
    h[static_cast<std::size_t>(n)] = cutoff * sinc * window;
    sum += h[static_cast<std::size_t>(n)];
  }
  // Dividing by the sum gives unit gain at DC. The factor up makes good what zero-stuffing takes
  // away, since only one in up samples carries the input.
  for (double& tap : h) tap *= static_cast<double>(up) / sum;
  return h;
}

// The whole signal at once: zero-stuffed by `up`, filtered (output k
// centred on input time k x down / up), decimated by `down`;
// ceil(n x up / down) samples.
std::vector<double> reference_resample(const std::vector<double>& x, std::int64_t up, std::int64_t down) {
  const std::vector<double> h = reference_filter(up, down);
  const auto half = static_cast<std::int64_t>(h.size() / 2);
  const auto n = static_cast<std::int64_t>(x.size());
  std::vector<double> stuffed(static_cast<std::size_t>(n * up), 0.0);
  for (std::int64_t i = 0; i < n; ++i) stuffed[static_cast<std::size_t>(i * up)] = x[static_cast<std::size_t>(i)];
  // Rounds up in whole numbers: 10 samples at 1/3 give (10 + 2) / 3 = 4 outputs.
  const std::int64_t out_len = (n * up + down - 1) / down;
  std::vector<double> y(static_cast<std::size_t>(out_len), 0.0);
  for (std::int64_t k = 0; k < out_len; ++k) {
    // Starting half a filter later cancels the filter's delay, so output k lines up with its input
    // time. Near both ends m falls outside the signal, and those samples count as zero.
    const std::int64_t j = k * down + half;
    double acc = 0.0;
    for (std::int64_t t = 0; t < static_cast<std::int64_t>(h.size()); ++t) {
      const std::int64_t m = j - t;
      if (m >= 0 && m < n * up) acc += h[static_cast<std::size_t>(t)] * stuffed[static_cast<std::size_t>(m)];
    }
    y[static_cast<std::size_t>(k)] = acc;
  }
  return y;
}

std::vector<double> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-20000.0, 20000.0);
  std::vector<double> x(n);
  // Whole numbers up to 20000 are held exactly by a float, so the reference and the resampler
  // start from the same input. The seed makes the signal repeat on each run.
  for (double& v : x) v = std::round(dist(rng));
  return x;
}

std::vector<float> one_block(const std::vector<double>& x, std::int64_t up, std::int64_t down) {
  PolyphaseResampler resampler(up, down);
  const std::vector<float> in(x.begin(), x.end());
  std::vector<float> out;
  resampler.process(std::span<const float>(in), out);
  resampler.flush(out);
  return out;
}

struct RateCase {
  std::int64_t from_hz;
  std::int64_t to_hz;
};
// The factors come to 1/3, 160/441, 1/2, 441/320 and 3/1, so both directions occur, with simple
// and with awkward ratios.
constexpr std::array<RateCase, 5> kRates = {{{48000, 16000}, {44100, 16000}, {16000, 8000}, {16000, 22050},
                                            {16000, 48000}}};

TEST(PolyphaseResampler, MatchesTheDirectFormReferenceWithinAHundredThousandthOfFullScale) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(::testing::Message() << c.from_hz << " -> " << c.to_hz);
    const ResampleFactors f = compute_resample_factors(c.from_hz, c.to_hz);
    const std::vector<double> x = noise(static_cast<std::size_t>(c.from_hz / 10), 7);  // 100 ms
    const std::vector<double> expected = reference_resample(x, f.up, f.down);
    const std::vector<float> got = one_block(x, f.up, f.down);
    ASSERT_EQ(got.size(), expected.size());
    double worst = 0.0;
    for (std::size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::abs(got[k] - expected[k]));
    // The bound is about 0.33 of one 16-bit step, which leaves room for single-precision rounding
    // but not for noise shifted by a sample.
    EXPECT_LT(worst / kFullScale, 1e-5);
  }
}

TEST(PolyphaseResampler, RandomBlockSizesGiveTheOneBlockOutput) {
  std::mt19937 rng(11);
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(::testing::Message() << c.from_hz << " -> " << c.to_hz);
    const ResampleFactors f = compute_resample_factors(c.from_hz, c.to_hz);
    const std::vector<double> x = noise(static_cast<std::size_t>(c.from_hz / 5), 3);
    const std::vector<float> whole = one_block(x, f.up, f.down);
    PolyphaseResampler resampler(f.up, f.down);
    const std::vector<float> in(x.begin(), x.end());
    std::vector<float> out;
    // Blocks may be empty or shorter than the filter's reach, so the history has to survive calls
    // that bring little or nothing.
    std::uniform_int_distribution<std::size_t> size(0, 700);
    for (std::size_t at = 0; at < in.size();) {
      const std::size_t n = std::min(size(rng), in.size() - at);
      resampler.process(std::span<const float>(in).subspan(at, n), out);
      at += n;
    }
    resampler.flush(out);
    EXPECT_EQ(out, whole);  // the same sums in the same order, block edges or not
  }
}

TEST(PolyphaseResampler, TheCountNeverDriftsAndTheFlushMakesItExact) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(::testing::Message() << c.from_hz << " -> " << c.to_hz);
    const ResampleFactors f = compute_resample_factors(c.from_hz, c.to_hz);
    PolyphaseResampler resampler(f.up, f.down);
    const std::vector<std::int16_t> block(static_cast<std::size_t>(c.from_hz / 20), 100);  // 50 ms
    std::vector<std::int16_t> out;
    // The outputs held back are half the filter, 10 x max(up, down) taps, divided by down, plus
    // one for rounding: 11 for 48000 to 16000, 31 for 16000 to 48000. The bound is the same after
    // each block, so a slow drift over the minute would break it.
    const std::int64_t delay_outputs = 10 * std::max(f.up, f.down) / f.down + 1;
    std::int64_t in = 0;
    for (int i = 0; i < 1200; ++i) {  // one minute
      resampler.process(std::span<const std::int16_t>(block), out);
      in += static_cast<std::int64_t>(block.size());
      const std::int64_t exact_floor = in * f.up / f.down;
      const auto produced = static_cast<std::int64_t>(out.size());
      ASSERT_LE(produced, exact_floor);
      ASSERT_GE(produced, exact_floor - delay_outputs) << "after block " << i;
    }
    resampler.flush(out);
    EXPECT_EQ(static_cast<std::int64_t>(out.size()), (in * f.up + f.down - 1) / f.down);
    EXPECT_EQ(resampler.input_samples(), 0);  // the flush ends the stream
  }
}

// Steady-state RMS gain of a sine through the resampler, in dB.
double sine_gain_db(std::int64_t from_hz, std::int64_t to_hz, double tone_hz) {
  const ResampleFactors f = compute_resample_factors(from_hz, to_hz);
  const std::size_t n = static_cast<std::size_t>(from_hz);  // 1 s
  std::vector<float> in(n);
  for (std::size_t i = 0; i < n; ++i) {
    in[i] = static_cast<float>(10000.0 * std::sin(2.0 * std::numbers::pi * tone_hz * static_cast<double>(i) /
                                                  static_cast<double>(from_hz)));
  }
  PolyphaseResampler resampler(f.up, f.down);
  std::vector<float> out;
  // No flush is needed, since the tail is left out of the sum.
  resampler.process(std::span<const float>(in), out);
  // Skip the first and last tenth, where the stream starts and stops.
  const std::size_t skip = out.size() / 10;
  double sum = 0.0;
  for (std::size_t i = skip; i < out.size() - skip; ++i) sum += static_cast<double>(out[i]) * out[i];
  const double rms = std::sqrt(sum / static_cast<double>(out.size() - 2 * skip));
  // A sine of amplitude 10000 has an RMS of 10000 / sqrt(2), so an unchanged tone gives 0 dB.
  return 20.0 * std::log10(rms / (10000.0 / std::sqrt(2.0)));
}

TEST(PolyphaseResampler, PassesSpeechBandFlatAndStopsWhatWouldAlias) {
  struct Band {
    std::int64_t from_hz, to_hz;
    double tone_hz;
    bool pass;
  };
  const std::array<Band, 6> cases = {{
      {48000, 16000, 1000.0, true},
      {48000, 16000, 5000.0, true},
      {48000, 16000, 12000.0, false},  // would alias to 4 kHz
      {16000, 8000, 1000.0, true},
      {16000, 8000, 6000.0, false},  // would alias to 2 kHz
      {44100, 16000, 3000.0, true},
  }};
  for (const Band& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from_hz << " -> " << c.to_hz << " at " << c.tone_hz << " Hz");
    const double gain = sine_gain_db(c.from_hz, c.to_hz, c.tone_hz);
    if (c.pass) {
      EXPECT_NEAR(gain, 0.0, 0.05);
    } else {
      // -50 dB is about 0.3 percent in amplitude, some 32 of the 10000 put in, while the 0.05 dB
      // allowed to a passed tone is about 0.6 percent.
      EXPECT_LT(gain, -50.0);
    }
  }
}

TEST(PolyphaseResampler, EqualRatesPassSamplesThroughAndBadFactorsAreRefused) {
  PolyphaseResampler same(3, 3);
  std::vector<std::int16_t> out;
  const std::vector<std::int16_t> in = {1, -2, 32767, -32768};
  same.process(std::span<const std::int16_t>(in), out);
  same.flush(out);
  EXPECT_EQ(out, in);
  EXPECT_THROW(PolyphaseResampler(0, 1), std::invalid_argument);
  EXPECT_THROW(PolyphaseResampler(1, -3), std::invalid_argument);
}

TEST(ToPcm16, TruncatesTowardZeroSaturatesAndMapsNanToZero) {
  struct Case {
    float in;
    std::int16_t out;
  };
  // Converting a float beyond the 16-bit range, or a NaN, straight to an integer is undefined, so
  // such values have to be caught before the cast. 32767.5 and -32768.9 are the near cases:
  // truncation alone already brings them into range.
  const std::array<Case, 9> cases = {{{1.9f, 1},
                                      {-1.9f, -1},
                                      {32766.7f, 32766},
                                      {32767.5f, 32767},
                                      {40000.0f, 32767},
                                      {-32768.9f, -32768},
                                      {-1e9f, -32768},
                                      {std::numeric_limits<float>::infinity(), 32767},
                                      {std::numeric_limits<float>::quiet_NaN(), 0}}};
  for (const Case& c : cases) EXPECT_EQ(to_pcm16(c.in), c.out) << c.in;
}

TEST(ComputeResampleFactors, ReducesTheRatesByTheirGreatestCommonDivisor) {
  struct Case {
    std::int64_t capture, up, down;
  };
  // For 11025 the common divisor with 16000 is 25, which gives 640 / 441.
  const std::array<Case, 8> cases = {{{8000, 2, 1},
                                      {11025, 640, 441},
                                      {22050, 320, 441},
                                      {32000, 1, 2},
                                      {44100, 160, 441},
                                      {48000, 1, 3},
                                      {96000, 1, 6},
                                      {192000, 1, 12}}};
  for (const Case& c : cases) {
    EXPECT_EQ(compute_resample_factors(c.capture, 16000), (ResampleFactors{c.up, c.down})) << c.capture;
  }
}

// Interleaved frames of channels whose samples alternate +level, -level, so
// that each channel's RMS is exactly its level.
std::vector<std::int16_t> frames_at(const std::vector<std::int16_t>& levels, std::size_t frames) {
  std::vector<std::int16_t> out;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::int16_t level : levels) out.push_back(static_cast<std::int16_t>(f % 2 == 0 ? level : -level));
  }
  return out;
}

TEST(MixToMono, KeepsADominantChannelAloneAndOtherwiseAveragesTowardZero) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> interleaved;
    std::size_t channels;
    std::vector<std::int16_t> mono;
  };
  // A channel is kept alone from about four times the quietest: 4000 / 999 = 4.004 is enough,
  // while 3995 / 999 = 3.999 is not and gives (3995 + 999) / 2 = 2497. With three channels 5000 is
  // set against 100, not against the other 5000; an average would give 3366.
  const std::vector<Case> cases = {
      {"equal levels average, truncated toward zero", {1, 2, -1, -2}, 2, {1, -1}},
      {"4000 against 999 is dominant", frames_at({4000, 999}, 2), 2, {4000, -4000}},
      {"3995 against 999 is averaged", frames_at({3995, 999}, 2), 2, {2497, -2497}},
      {"RMS 3 beside silence is averaged", frames_at({3, 0}, 2), 2, {1, -1}},
      {"RMS 4 beside silence is dominant", frames_at({4, 0}, 2), 2, {4, -4}},
      {"the loudest is measured against the quietest", frames_at({100, 5000, 5000}, 2), 3, {5000, -5000}},
      {"one channel is a copy", {5, -7, 9}, 1, {5, -7, 9}},
      {"no frames give an empty block", {}, 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mix_to_mono(c.interleaved, c.channels), c.mono) << c.name;
  // Three samples are no whole number of two-channel frames, and with zero channels there is no
  // frame size at all; both are refused.
  EXPECT_THROW(mix_to_mono(std::vector<std::int16_t>{1, 2, 3}, 2), std::invalid_argument);
  EXPECT_THROW(mix_to_mono(std::vector<std::int16_t>{1}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace corvane::audio
