#pragma once
// Where the audio on one recognition socket came from. The proxy reports a
// turn's audio frontier and its forced cut in milliseconds of audio it
// relayed on the socket; the map turns such a position back into a place on
// the ring's capture clock, the clock the speech timeline keeps.
//
// The recognition client records every binary frame it sends: its length
// and the capture position of its first sample (none for padding). One map
// serves one socket and is reset on every connection, because the proxy
// counts from zero for each. Audio sent twice is recorded each time, at the
// offset where it went. Loop thread only; no lock.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "corvane/audio/ring_buffer.h"
#include "corvane/records/models.h"

namespace corvane::audio {

inline constexpr std::int64_t PCM16_BYTES_PER_SAMPLE = 2;
inline constexpr std::size_t DEFAULT_MAX_SPANS = 4096;  // 204.8 s at 50 ms frames

// One mapped frame on the socket: [socket_start_bytes, socket_end_bytes()).
struct SentSpan {
  std::int64_t socket_start_bytes = 0;
  std::int64_t num_bytes = 0;
  std::int64_t capture_start_ms = 0;
  std::int64_t generation = 0;

  std::int64_t socket_end_bytes() const { return socket_start_bytes + num_bytes; }
  // Inside a frame socket time and capture time advance together.
  std::int64_t capture_ms_at(std::int64_t socket_bytes, std::int64_t bytes_per_ms) const {
    return capture_start_ms + (socket_bytes - socket_start_bytes) / bytes_per_ms;
  }
  bool operator==(const SentSpan&) const = default;
};

class AudioClockMap {
 public:
  // `wire_rate_hz` is the recognition wire rate: socket bytes per
  // millisecond are wire_rate_hz x 2 / 1000, rounded down (44 at 22050 Hz).
  explicit AudioClockMap(std::int64_t wire_rate_hz = audio_config().stt_sample_rate_hz,
                         std::size_t max_spans = DEFAULT_MAX_SPANS);

  std::int64_t socket_bytes_per_ms() const { return bytes_per_ms_; }
  // Audio milliseconds put on the socket, padding included.
  std::int64_t socket_sent_ms() const { return socket_bytes_ / bytes_per_ms_; }

  void reset();
  // One binary frame of `num_bytes` (nothing when <= 0); `position` is the
  // capture position of its first sample, none for padding.
  void on_sent(std::int64_t num_bytes, std::optional<CapturePosition> position);
  // The capture position of a socket time; none inside padding, before the
  // oldest span held or beyond the newest span's end.
  std::optional<CapturePosition> to_capture(std::int64_t socket_ms) const;

  struct TurnPositions {
    std::optional<std::int64_t> turn_audio_ms = std::nullopt;
    std::optional<std::int64_t> force_audio_ms = std::nullopt;
    std::int64_t audio_clock_offset_ms = 0;
    std::u32string force_partial_tail_mark = {};
    std::optional<ProxyCutMark> cut_mark = std::nullopt;
  };
  // A text_delta's positions on the capture clock, anchored on the cut when
  // it maps; the frontier is dropped when it lies in another generation.
  // None when neither position maps.
  std::optional<TurnAudioClock> turn_audio_clock(const TurnPositions& positions) const;

 private:
  std::optional<CapturePosition> to_capture_offset(std::optional<std::int64_t> socket_ms,
                                                   std::int64_t offset_ms) const;

  std::int64_t bytes_per_ms_;
  std::size_t max_spans_;
  std::deque<SentSpan> spans_;
  std::int64_t socket_bytes_ = 0;
};

}  // namespace corvane::audio
