#pragma once
// The session's phone-microphone audio: binary UI-link frames (16-bit signed
// little-endian mono PCM at 16 kHz) are queued by the loop and, on a worker
// thread of their own, passed through noise suppression and written into
// the ring buffer. The loop never blocks on it.
//
// Every session gets a new queue and a new worker thread
// ("WsAudioIngest-1", "-2", ... over the engine's lifetime), so a worker
// that a stop had to abandon (stuck in a native suppression call) never
// takes a later session's frames, and writes nothing once retired. The
// queue is bounded and drops its oldest frame on overflow; every drop is
// counted.
//
// The worker needs a few microseconds a frame, but frames come in bursts: a
// stall of the network, of the app's relay or of the loop delivers seconds
// of them at once, read off the socket in a millisecond, while the worker
// thread may wait that long and more for a processor on a busy machine. The
// bound is therefore seconds of audio, as much as the recognition backlog
// keeps: a queue of 20 frames shed the oldest of any burst beyond 0.64 s,
// though the worker could have absorbed it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane::audio {

class WebSocketAudioIngest {
 public:
  // Noise suppression of one frame's samples: the processed audio, or empty
  // when the canceller held the samples back (nothing to write yet).
  using Suppress = std::function<std::vector<std::int16_t>(std::span<const std::int16_t>)>;
  // Appends samples to the ring buffer; called on the worker thread.
  using Write = std::function<void(std::span<const std::int16_t>)>;

  // 4 s of the app's 32 ms frames.
  static constexpr std::size_t DEFAULT_MAX_QUEUED_CHUNKS = 125;
  static constexpr std::int64_t DROP_LOG_EVERY = 50;

  // Keeps both (their owners outlive the ingest); starts no worker. A
  // capacity of 0 is taken as 1.
  WebSocketAudioIngest(Suppress suppress, Write write, std::size_t max_queued_chunks = DEFAULT_MAX_QUEUED_CHUNKS,
                       std::string name = "WsAudioIngest");
  ~WebSocketAudioIngest();
  WebSocketAudioIngest(const WebSocketAudioIngest&) = delete;
  WebSocketAudioIngest& operator=(const WebSocketAudioIngest&) = delete;

  // Starts a worker for a session with fresh counters; does nothing while
  // one is running.
  void start();
  // Queues one frame without blocking. True when it was queued with nothing
  // dropped (an empty frame is accepted and ignored). False when there is no
  // worker, when the session is stopping (the frame would never be
  // processed), or when the oldest frame was dropped to make room.
  bool submit(std::span<const std::uint8_t> frame);
  // Blocking: the worker finishes every frame queued before the stop and is
  // joined for at most `timeout_s`; one still alive then (stuck inside a
  // call) is retired: it discards the frame in hand and exits when it wakes.
  // Never waits for queue space.
  void stop(double timeout_s = 1.0);

  bool is_running() const;
  // Items waiting in the current worker's queue (the stop marker included).
  std::size_t queue_depth() const;
  std::size_t queue_capacity() const { return capacity_; }
  // Frames dropped under back-pressure this session.
  std::int64_t dropped_chunks() const;
  std::int64_t processed_chunks() const;
  // Workers retired alive by a stop since construction.
  std::int64_t abandoned_workers() const;
  // The session's counters: submitted_chunks, processed_chunks,
  // dropped_chunks, swallowed_chunks, queue_max_depth, queue_capacity,
  // input_samples, process_ms_avg, process_ms_max, abandoned_workers.
  base::Json stats() const;

 private:
  struct Counters;
  struct Worker;
  static void process(const std::shared_ptr<Counters>& counters, Worker& worker, std::span<const std::int16_t> pcm,
                      bool odd_bytes);
  static void worker_main(std::shared_ptr<Worker> worker, std::shared_ptr<Counters> counters);
  std::shared_ptr<Worker> current() const;

  const std::shared_ptr<Counters> counters_;
  const std::size_t capacity_;
  const std::string name_;
  mutable std::mutex worker_mutex_;  // guards worker_ only
  std::shared_ptr<Worker> worker_;
  std::int64_t generation_ = 0;
};

}  // namespace corvane::audio
