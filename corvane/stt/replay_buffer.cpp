/*
 * Holds sent audio chunks in a bounded queue, oldest at the front. Tracking appends at the back,
 * and confirmation erases by generation and end time, which is worked out from the chunk's start
 * and its byte count.
 */
#include "corvane/stt/replay_buffer.h"

#include <algorithm>
#include <cmath>

namespace corvane {

std::size_t replay_max_chunks(std::int64_t chunk_duration_ms) {
  const double per_chunk = static_cast<double>(std::max<std::int64_t>(1, chunk_duration_ms));
  const double count = std::nearbyint(10000.0 / per_chunk);  // the default rounding mode: half to even
  // The floor takes effect for long chunks: 3000 ms gives 3.33, rounded to 3 and raised to 5.
  return std::max<std::size_t>(5, static_cast<std::size_t>(count));
}

SttReplayBuffer::SttReplayBuffer(std::size_t max_chunks, std::int64_t wire_bytes_per_ms)
    : max_chunks_(std::max<std::size_t>(1, max_chunks)), bytes_per_ms_(std::max<std::int64_t>(1, wire_bytes_per_ms)) {}

void SttReplayBuffer::track(const audio::SttChunk& chunk) {
  // Eviction comes before the append, so the size never passes the cap; the constructor's minimum
  // of 1 means the deque is not empty here.
  if (chunks_.size() >= max_chunks_) chunks_.pop_front();
  chunks_.push_back(chunk);
}

std::vector<audio::SttChunk> SttReplayBuffer::snapshot() const { return {chunks_.begin(), chunks_.end()}; }

std::int64_t SttReplayBuffer::end_ms(const audio::SttChunk& chunk) const {
  return chunk.position.start_ms + static_cast<std::int64_t>(chunk.pcm.size()) / bytes_per_ms_;
}

void SttReplayBuffer::confirm_through(const audio::CapturePosition& frontier) {
  std::erase_if(chunks_, [&](const audio::SttChunk& chunk) {
    // A chunk of another generation stays whatever its times say. One that straddles the frontier
    // stays whole.
    return chunk.position.generation == frontier.generation && end_ms(chunk) <= frontier.start_ms;
  });
}

std::int64_t SttReplayBuffer::held_ms() const {
  std::int64_t bytes = 0;
  for (const audio::SttChunk& chunk : chunks_) bytes += static_cast<std::int64_t>(chunk.pcm.size());
  // Dividing the total once loses less than 1 ms, where dividing per chunk would lose a remainder
  // each time.
  return bytes / bytes_per_ms_;
}

void SttReplayBuffer::clear() { chunks_.clear(); }

}  // namespace corvane
