#include "corvane/audio/ring_buffer.h"

#include <cmath>
#include <utility>

#include "base/duration.h"
#include "base/log.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.ring_buffer");
  return log;
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t elapsed_ms(double since, double now) {
  return static_cast<std::int64_t>(std::llround(std::max(0.0, now - since) * 1000.0));
}

}  // namespace

AudioRingBuffer::AudioRingBuffer(std::size_t max_backlog_samples, MonotonicClock clock)
    : max_backlog_samples_(max_backlog_samples), clock_(std::move(clock)) {}

double AudioRingBuffer::now() const { return clock_ ? clock_() : steady_seconds(); }

void AudioRingBuffer::bind_loop(boost::asio::io_context& loop) {
  std::lock_guard lock(mutex_);
  loop_ = &loop;
}

bool AudioRingBuffer::loop_bound() const {
  std::lock_guard lock(mutex_);
  return loop_ != nullptr;
}

void AudioRingBuffer::write(std::span<const std::int16_t> samples) {
  if (samples.empty()) return;
  bool fired = false;
  {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    written_ += static_cast<std::int64_t>(samples.size());
    if (samples_.size() > max_backlog_samples_) {
      const std::size_t excess = samples_.size() - max_backlog_samples_;
      samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(excess));
      dropped_ += static_cast<std::int64_t>(excess);
    }
    if (capture_live_armed_ && !capture_live_ms_) {
      capture_live_ms_ = elapsed_ms(capture_live_t0_, now());
      capture_live_armed_ = false;
      fired = true;
    }
  }
  if (fired) capture_live_cv_.notify_all();
}

void AudioRingBuffer::reset() {
  {
    std::lock_guard lock(mutex_);
    samples_.clear();
    written_ = 0;
    dropped_ = 0;
    ++generation_;
    capture_live_armed_ = false;
    capture_live_ms_.reset();
    ++watch_epoch_;
  }
  capture_live_cv_.notify_all();
}

std::int64_t AudioRingBuffer::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void AudioRingBuffer::arm_capture_live(std::optional<double> t0) {
  std::optional<std::int64_t> already;
  {
    std::lock_guard lock(mutex_);
    ++watch_epoch_;
    capture_live_t0_ = t0 ? *t0 : now();
    capture_live_ms_.reset();
    capture_live_armed_ = true;
    if (!samples_.empty()) {
      capture_live_ms_ = elapsed_ms(capture_live_t0_, now());
      capture_live_armed_ = false;
      already = capture_live_ms_;
    }
  }
  if (already) {
    logger().info("capture_live already_buffered_ms={} (warm/prime hold \u2014 PCM already in ring for STT backlog)",
                  *already);
    capture_live_cv_.notify_all();
  }
}

std::optional<std::int64_t> AudioRingBuffer::await_capture_live(double timeout_s) {
  std::unique_lock lock(mutex_);
  const std::uint64_t epoch = watch_epoch_;
  const auto deadline = std::chrono::steady_clock::now() + base::seconds(timeout_s);
  const bool ended = capture_live_cv_.wait_until(lock, deadline, [&] {
    return capture_live_ms_.has_value() || watch_epoch_ != epoch;
  });
  if (ended) return watch_epoch_ == epoch ? capture_live_ms_ : std::nullopt;
  capture_live_armed_ = false;
  const std::optional<std::int64_t> edge = capture_live_ms_;
  lock.unlock();
  logger().warning(
      "capture_live timeout after {:.0f}ms \u2014 no ring write yet (mic may be silent/open-failed; pipeline will "
      "still start)",
      timeout_s * 1000.0);
  return edge;
}

std::size_t AudioRingBuffer::buffered_samples() const {
  std::lock_guard lock(mutex_);
  return samples_.size();
}

std::int64_t AudioRingBuffer::samples_written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::int64_t AudioRingBuffer::samples_dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::vector<std::int16_t> AudioRingBuffer::snapshot() const {
  std::lock_guard lock(mutex_);
  return {samples_.begin(), samples_.end()};
}

}  // namespace corvane::audio
