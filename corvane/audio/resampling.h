#pragma once
// Sample-rate conversion and the mono mix-down of the capture path.
//
// PolyphaseResampler converts by a rational factor up/down through a
// low-pass FIR: a Kaiser window of beta 5, cut-off at 1 / max(up, down) of
// the upsampled band's Nyquist frequency, 10 x max(up, down) taps on each
// side of the centre, gain `up`. Output sample k is centred on input time
// k x down / up, as if the whole stream were zero-stuffed, filtered and
// decimated in one piece.
//
// It streams: filter history and phase carry from one block to the next, so
// a block edge leaves no click and the output count never drifts. An output
// sample leaves once every input its filter window covers has arrived, so a
// stream is late by the window's half (10 x max(up, down) / up input
// samples); `flush` ends the stream with silence after its last input and
// brings the total to ceil(inputs x up / down). One resampler serves one
// stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::audio {

struct ResampleFactors {
  std::int64_t up = 1;
  std::int64_t down = 1;
  bool operator==(const ResampleFactors&) const = default;
};

// The reduced factors that turn `capture_rate` into `target_rate` (both
// positive): up = target / g, down = capture / g, g their greatest common
// divisor.
ResampleFactors compute_resample_factors(std::int64_t capture_rate, std::int64_t target_rate);

// One block of `channels` interleaved channels to mono. The loudest channel
// (by RMS) alone when it is at least DOMINANT_CHANNEL_RMS_RATIO times the
// quietest (floored at 1.0), which keeps a microphone on one input of a
// multi-input interface at full level; otherwise the per-frame mean,
// truncated toward zero. Keeps no state. Throws std::invalid_argument when
// `channels` is 0 or the block is not whole frames.
std::vector<std::int16_t> mix_to_mono(std::span<const std::int16_t> interleaved, std::size_t channels);

// A filtered value back to a 16-bit sample: truncated toward zero, out-of-
// range values saturate, NaN becomes 0.
std::int16_t to_pcm16(float value);

class PolyphaseResampler {
 public:
  // Throws std::invalid_argument unless both factors are positive. The
  // factors are reduced first; 1/1 passes samples through untouched.
  PolyphaseResampler(std::int64_t up, std::int64_t down);

  std::int64_t up() const { return up_; }
  std::int64_t down() const { return down_; }

  // Appends to `out` every output sample that the input so far completes.
  void process(std::span<const float> input, std::vector<float>& out);
  void process(std::span<const std::int16_t> input, std::vector<std::int16_t>& out);
  // Ends the stream: the outputs still owed, silence assumed after the last
  // input, then reset().
  void flush(std::vector<float>& out);
  void flush(std::vector<std::int16_t>& out);
  // Forgets the stream: history, phase and counts.
  void reset();

  std::int64_t input_samples() const { return in_count_; }
  std::int64_t output_samples() const { return out_count_; }

 private:
  bool passthrough() const { return up_ == 1 && down_ == 1; }
  // Outputs from out_count_ up to `end` (exclusive), the history covering
  // their windows.
  void emit_until(std::int64_t end, std::vector<float>& out);
  std::int64_t window_end_input(std::int64_t k) const;  // the newest input output k needs
  void drop_spent_history();

  std::int64_t up_ = 1;
  std::int64_t down_ = 1;
  std::int64_t half_len_ = 0;
  std::size_t taps_per_phase_ = 0;
  // up_ rows of taps_per_phase_ taps, each row reversed so that it runs
  // forward over the input window, oldest sample first.
  std::vector<float> phases_;

  std::vector<float> history_;
  std::int64_t history_start_ = 0;  // stream index of history_[0]; negative for the leading silence
  std::int64_t in_count_ = 0;
  std::int64_t out_count_ = 0;
  std::vector<float> scratch_in_;
  std::vector<float> scratch_out_;
};

}  // namespace corvane::audio
