/*
 * Drops the oldest audio from a queue of blocks once it holds more samples than a cap worked out
 * from seconds and sample rate.
 */
#include "corvane/audio/stt_backlog_policy.h"

#include <algorithm>

#include "corvane/config/config.h"
#include "platform/env/environment.h"

namespace corvane::audio {

TrimResult trim_oldest(std::deque<SampleBlock>& blocks, std::int64_t sample_count, std::int64_t cap) {
  if (sample_count <= cap || cap <= 0) return {sample_count, 0};
  const std::int64_t dropped = sample_count - cap;
  std::int64_t to_drop = dropped;
  // With blocks of 300, 300 and 300 and a cap of 500, 400 must go: the first block is popped, then
  // the second loses its first 100.
  while (!blocks.empty() && to_drop > 0) {
    const auto n = static_cast<std::int64_t>(blocks.front().size());
    if (n <= to_drop) {
      to_drop -= n;
      blocks.pop_front();
      continue;
    }
    blocks.front() = blocks.front().without_first(static_cast<std::size_t>(to_drop));
    break;
  }
  // Both figures come from sample_count, not a recount, so the caller's count must match the
  // blocks.
  return {cap, dropped};
}

std::int64_t SttBacklogPolicy::max_source_samples() const {
  // The defaults give 4.0 x 16000 = 64000 samples.
  return static_cast<std::int64_t>(max_seconds * static_cast<double>(source_sample_rate_hz));
}

TrimResult SttBacklogPolicy::trim_accumulator(std::deque<SampleBlock>& blocks, std::int64_t sample_count) const {
  return trim_oldest(blocks, sample_count, max_source_samples());
}

SttBacklogPolicy default_stt_backlog_policy(const platform::env::Environment& env) {
  SttBacklogPolicy policy;
  policy.max_seconds = env_float(env, "STT_BACKLOG_MAX_SECONDS", 4.0, 0.5, 30.0);
  return policy;
}

SttBacklogPolicy default_stt_backlog_policy() {
  return default_stt_backlog_policy(platform::env::process_environment());
}

}  // namespace corvane::audio
