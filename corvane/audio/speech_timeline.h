#pragma once
// The voice-activity stage's per-frame speech decisions on the ring's
// capture clock, so that later stages can ask whether a stretch of captured
// audio was voiced. It holds one generation at a time: a frame of another
// generation replaces the whole content, and a question about a stale
// generation gets the answers of an empty timeline. Loop thread only; no
// lock. All intervals are half-open [start_ms, end_ms).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "corvane/audio/ring_buffer.h"

namespace corvane::audio {

inline constexpr std::size_t DEFAULT_MAX_FRAMES = 4096;  // about 131 s of 32 ms frames

struct SpeechFrame {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool is_speech = false;
  bool operator==(const SpeechFrame&) const = default;
};

struct VoicedRun {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t duration_ms() const { return end_ms - start_ms; }
  bool operator==(const VoicedRun&) const = default;
};

class SpeechTimeline {
 public:
  explicit SpeechTimeline(std::size_t max_frames = DEFAULT_MAX_FRAMES) : max_frames_(max_frames) {}

  std::optional<std::int64_t> generation() const { return generation_; }

  // One frame; a full timeline lets its oldest frame go.
  void record(const CapturePosition& position, std::int64_t duration_ms, bool is_speech);
  void clear();

  // End of the newest frame held for `generation`.
  std::optional<std::int64_t> covered_through_ms(std::int64_t generation) const;
  // Whether the frames held span the window (gaps between them are not
  // examined); an empty window is covered by any frame of the generation.
  bool covers(std::int64_t start_ms, std::int64_t end_ms, std::int64_t generation) const;
  // The speech runs overlapping the window, clipped to it, in order. A
  // speech frame joins a run only where the run ends.
  std::vector<VoicedRun> voiced_runs(std::int64_t start_ms, std::int64_t end_ms, std::int64_t generation) const;
  std::int64_t voiced_ms(std::int64_t start_ms, std::int64_t end_ms, std::int64_t generation) const;

 private:
  bool holds(std::int64_t generation) const { return generation_ == generation; }

  std::size_t max_frames_;
  std::deque<SpeechFrame> frames_;
  std::optional<std::int64_t> generation_;
};

}  // namespace corvane::audio
