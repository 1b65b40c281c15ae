#include "corvane/audio/audio_clock_map.h"

#include <algorithm>
#include <utility>

namespace corvane::audio {

AudioClockMap::AudioClockMap(std::int64_t wire_rate_hz, std::size_t max_spans)
    : bytes_per_ms_(std::max<std::int64_t>(1, wire_rate_hz * PCM16_BYTES_PER_SAMPLE / 1000)), max_spans_(max_spans) {}

void AudioClockMap::reset() {
  spans_.clear();
  socket_bytes_ = 0;
}

void AudioClockMap::on_sent(std::int64_t num_bytes, std::optional<CapturePosition> position) {
  if (num_bytes <= 0) return;
  if (position) {
    spans_.push_back({socket_bytes_, num_bytes, position->start_ms, position->generation});
    while (spans_.size() > max_spans_) spans_.pop_front();
  }
  socket_bytes_ += num_bytes;
}

std::optional<CapturePosition> AudioClockMap::to_capture(std::int64_t socket_ms) const {
  if (socket_ms < 0) return std::nullopt;
  const std::int64_t socket_bytes = socket_ms * bytes_per_ms_;
  // Newest first: the usual question is about the turn being streamed.
  for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
    if (it->socket_start_bytes <= socket_bytes && socket_bytes < it->socket_end_bytes()) {
      return CapturePosition{it->capture_ms_at(socket_bytes, bytes_per_ms_), it->generation};
    }
    if (it->socket_end_bytes() <= socket_bytes) break;
  }
  // The frontier maps even when the socket has been quiet since.
  if (!spans_.empty() && socket_bytes == spans_.back().socket_end_bytes()) {
    const SentSpan& last = spans_.back();
    return CapturePosition{last.capture_ms_at(socket_bytes, bytes_per_ms_), last.generation};
  }
  return std::nullopt;
}

std::optional<CapturePosition> AudioClockMap::to_capture_offset(std::optional<std::int64_t> socket_ms,
                                                                std::int64_t offset_ms) const {
  if (!socket_ms) return std::nullopt;
  return to_capture(*socket_ms + offset_ms);
}

std::optional<TurnAudioClock> AudioClockMap::turn_audio_clock(const TurnPositions& positions) const {
  const std::optional<CapturePosition> force_cut =
      to_capture_offset(positions.force_audio_ms, positions.audio_clock_offset_ms);
  std::optional<CapturePosition> turn_end = to_capture_offset(positions.turn_audio_ms, positions.audio_clock_offset_ms);
  const std::optional<CapturePosition> anchor = force_cut ? force_cut : turn_end;
  if (!anchor) return std::nullopt;
  // The cut is what matters; never mix the clocks of two generations.
  if (turn_end && turn_end->generation != anchor->generation) turn_end.reset();
  TurnAudioClock clock;
  clock.generation = anchor->generation;
  if (turn_end) clock.turn_audio_end_ms = turn_end->start_ms;
  if (force_cut) clock.force_cut_ms = force_cut->start_ms;
  clock.force_partial_tail_mark = positions.force_partial_tail_mark;
  clock.cut_mark = positions.cut_mark;
  return clock;
}

}  // namespace corvane::audio
