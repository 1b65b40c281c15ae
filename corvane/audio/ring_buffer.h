#pragma once
// The engine's audio ring: captured 16 kHz mono PCM goes in from the capture
// thread (or the phone-audio worker), the session's readers take it out.
//
// This is its writing side and its session bookkeeping: a bounded backlog of
// recent samples, the reader generation that every session start advances
// (so that a stopped session's recognition reader can no longer take new
// audio), and the capture-live watch that times the first write after a
// session start. Writers may run on any thread; everything is guarded by
// one lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace corvane::audio {

// The pipeline's sample rate and the voice-activity chunk length (32 ms).
inline constexpr std::int64_t SAMPLE_RATE = 16000;
inline constexpr std::int64_t VAD_CHUNK_SAMPLES = 512;

class AudioRingBuffer {
 public:
  // Monotonic seconds.
  using MonotonicClock = std::function<double()>;

  // Keeps at most `max_backlog_samples` samples (30 s by default); older
  // ones are dropped and counted. `clock` is the steady clock when empty.
  explicit AudioRingBuffer(std::size_t max_backlog_samples = 30 * SAMPLE_RATE, MonotonicClock clock = {});

  // Keeps the engine's event loop, through which the ring's readers are
  // woken from the capture threads.
  void bind_loop(boost::asio::io_context& loop);
  bool loop_bound() const;

  // Appends captured audio. Any thread.
  void write(std::span<const std::int16_t> samples);

  // Drops the accumulated audio and its counters, advances the generation by
  // one, disarms the capture-live watch and wakes a waiting capture-live
  // wait.
  void reset();
  std::int64_t generation() const;

  // Starts watching for the next write: the first write after arming records
  // the milliseconds since `t0` (monotonic seconds; now when absent). When
  // the ring already holds audio (a primed or warm capture) the watch fires
  // at once.
  void arm_capture_live(std::optional<double> t0 = std::nullopt);

  // Blocking (never on the loop): waits up to `timeout_s` for the watch to
  // fire and returns the recorded milliseconds; on time-out disarms the
  // watch, logs a warning and returns nothing (or the milliseconds of a
  // write that landed at the very edge).
  std::optional<std::int64_t> await_capture_live(double timeout_s);

  // Samples held now, written since the last reset, and dropped by the
  // backlog bound since then.
  std::size_t buffered_samples() const;
  std::int64_t samples_written() const;
  std::int64_t samples_dropped() const;
  // A copy of the samples held now, oldest first.
  std::vector<std::int16_t> snapshot() const;

 private:
  double now() const;

  const std::size_t max_backlog_samples_;
  MonotonicClock clock_;
  boost::asio::io_context* loop_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable capture_live_cv_;
  std::deque<std::int16_t> samples_;
  std::int64_t written_ = 0;
  std::int64_t dropped_ = 0;
  std::int64_t generation_ = 0;
  bool capture_live_armed_ = false;
  double capture_live_t0_ = 0.0;
  std::optional<std::int64_t> capture_live_ms_;
  std::uint64_t watch_epoch_ = 0;  // advanced by every arm and reset
};

}  // namespace corvane::audio
