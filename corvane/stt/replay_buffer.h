#pragma once
// The recognition audio that no transcript has confirmed yet, kept so that
// a reconnect can send it again before the live audio.
//
// A chunk stays until a transcript frame confirms it: a replay sends a copy
// and keeps the chunks, so a retry that fails or drops in turn loses
// nothing. A frame that maps its audio frontier onto the capture clock
// confirms only the chunks that end at or before that frontier; a frame
// without one confirms everything held. The buffer keeps at most about ten
// seconds: when full, the oldest chunk gives way. Loop thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "corvane/audio/ring_buffer.h"

namespace corvane {

// About ten seconds of chunks at `chunk_duration_ms` (a duration below 1
// counts as 1), a half rounding to the even neighbour, at least 5: 100 at
// 100 ms, 62 at 160 ms, 21 at 480 ms.
std::size_t replay_max_chunks(std::int64_t chunk_duration_ms);

class SttReplayBuffer {
 public:
  // `wire_bytes_per_ms` turns a chunk's length into its duration on the
  // capture clock (32 at 16 kHz).
  SttReplayBuffer(std::size_t max_chunks, std::int64_t wire_bytes_per_ms);

  std::size_t max_chunks() const { return max_chunks_; }
  std::size_t size() const { return chunks_.size(); }
  bool empty() const { return chunks_.empty(); }
  // The audio held, in milliseconds.
  std::int64_t held_ms() const;

  void track(const audio::SttChunk& chunk);
  // The chunks held, oldest first; the buffer keeps them.
  std::vector<audio::SttChunk> snapshot() const;
  // Drops the chunks of `frontier`'s generation that end at or before it.
  void confirm_through(const audio::CapturePosition& frontier);
  void clear();

 private:
  std::int64_t end_ms(const audio::SttChunk& chunk) const;

  std::size_t max_chunks_;
  std::int64_t bytes_per_ms_;
  std::deque<audio::SttChunk> chunks_;
};

}  // namespace corvane
