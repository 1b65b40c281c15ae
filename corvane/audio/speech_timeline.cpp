/*
 * Keeps a bounded queue of speech decisions and answers window queries by scanning it. The queries
 * rely on frames being recorded in time order, and each first checks the generation.
 */
#include "corvane/audio/speech_timeline.h"

#include <algorithm>

namespace corvane::audio {

void SpeechTimeline::record(const CapturePosition& position, std::int64_t duration_ms, bool is_speech) {
  if (!holds(position.generation)) {
    frames_.clear();
    generation_ = position.generation;
  }
  frames_.push_back({position.start_ms, position.start_ms + duration_ms, is_speech});
  while (frames_.size() > max_frames_) frames_.pop_front();
}

void SpeechTimeline::clear() {
  frames_.clear();
  generation_.reset();
}

std::optional<std::int64_t> SpeechTimeline::covered_through_ms(std::int64_t generation) const {
  if (!holds(generation) || frames_.empty()) return std::nullopt;
  return frames_.back().end_ms;
}

bool SpeechTimeline::covers(std::int64_t start_ms, std::int64_t end_ms, std::int64_t generation) const {
  if (!holds(generation) || frames_.empty()) return false;
  if (end_ms <= start_ms) return true;
  // Looks at the two ends of the queue, so a window whose start has been evicted is no longer
  // covered.
  return frames_.front().start_ms <= start_ms && frames_.back().end_ms >= end_ms;
}

std::vector<VoicedRun> SpeechTimeline::voiced_runs(std::int64_t start_ms, std::int64_t end_ms,
                                                   std::int64_t generation) const {
  std::vector<VoicedRun> runs;
  if (!holds(generation) || end_ms <= start_ms) return runs;
  std::optional<VoicedRun> open;
  for (const SpeechFrame& frame : frames_) {
    if (frame.end_ms <= start_ms) continue;
    if (frame.start_ms >= end_ms) break;
    if (!frame.is_speech) {
      if (open) runs.push_back(*open);
      open.reset();
      continue;
    }
    // Clips each speech frame to the window. For [40, 100) with speech in [32, 64) and [64, 96)
    // and silence after, the pieces [40, 64) and [64, 96) join into one run of 56 ms.
    const VoicedRun clipped{std::max(frame.start_ms, start_ms), std::min(frame.end_ms, end_ms)};
    if (open && clipped.start_ms == open->end_ms) {
      open->end_ms = clipped.end_ms;
    } else {
      // A gap between speech frames ends the run just as a silent frame does.
      if (open) runs.push_back(*open);
      open = clipped;
    }
  }
  // Speech that lasts to the window's end or the newest frame has no silent frame to close it.
  if (open) runs.push_back(*open);
  return runs;
}

std::int64_t SpeechTimeline::voiced_ms(std::int64_t start_ms, std::int64_t end_ms, std::int64_t generation) const {
  std::int64_t total = 0;
  for (const VoicedRun& run : voiced_runs(start_ms, end_ms, generation)) total += run.duration_ms();
  return total;
}

}  // namespace corvane::audio
