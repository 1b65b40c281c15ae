#pragma once
// The session's phone-microphone audio: binary UI-link frames (16-bit signed
// little-endian mono PCM at 16 kHz) are queued by the loop and, on a worker
// thread of their own, passed through noise suppression and written into
// the ring buffer. The loop never blocks on it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace corvane::audio {

class WebSocketAudioIngest {
 public:
  using Suppress = std::function<std::vector<std::int16_t>(std::span<const std::int16_t>)>;
  using Write = std::function<void(std::span<const std::int16_t>)>;

  static constexpr std::size_t DEFAULT_QUEUE_CAPACITY = 256;  // about 8 s of 32 ms frames

  // Keeps both; starts no worker.
  WebSocketAudioIngest(Suppress suppress, Write write, std::size_t queue_capacity = DEFAULT_QUEUE_CAPACITY);
  ~WebSocketAudioIngest();
  WebSocketAudioIngest(const WebSocketAudioIngest&) = delete;
  WebSocketAudioIngest& operator=(const WebSocketAudioIngest&) = delete;

  // Starts the session's worker; does nothing while one runs.
  void start();
  // Queues one frame without blocking. When the queue is full the oldest
  // frame is dropped to make room; with no worker the frame is discarded;
  // false in both cases. An odd trailing byte is ignored.
  bool submit(std::span<const std::uint8_t> frame);
  // Blocking: the worker finishes what is queued and is joined for up to
  // `timeout_s`; one still alive then is retired without a join (logged).
  // The worker is forgotten either way.
  void stop(double timeout_s);

  bool is_running() const;
  std::size_t queue_depth() const;
  std::size_t queue_capacity() const { return capacity_; }
  std::int64_t dropped_chunks() const;
  std::int64_t processed_chunks() const;
  std::int64_t abandoned_workers() const;

 private:
  struct Worker;
  static void worker_main(std::shared_ptr<Worker> worker, Suppress suppress, Write write);

  Suppress suppress_;
  Write write_;
  const std::size_t capacity_;
  std::shared_ptr<Worker> worker_;
  std::int64_t abandoned_ = 0;
};

}  // namespace corvane::audio
