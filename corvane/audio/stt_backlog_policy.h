#pragma once
// The cap on audio waiting for the recognition reader. While the reader
// cannot drain (the socket's handshake at a cold start, its back-off between
// reconnects) audio piles up; only the newest `max_seconds` of it are kept
// and the oldest is discarded, so a stall cannot grow the backlog without
// bound. The policy only decides; the ring keeps the books.
#include <cstdint>
#include <deque>

#include "corvane/audio/sample_block.h"

namespace platform::env {
class Environment;
}

namespace corvane::audio {

struct TrimResult {
  std::int64_t kept_samples = 0;
  std::int64_t dropped_samples = 0;
  bool operator==(const TrimResult&) const = default;
};

// Drops the oldest samples of `blocks` (`sample_count` in all) until at most
// `cap` remain; a cap of 0 or less trims nothing. Whole blocks go first
// (an empty block at the head among them), then the head of the oldest
// survivor; the surviving views keep their samples without a copy. After a
// trim the kept count is `cap` itself.
TrimResult trim_oldest(std::deque<SampleBlock>& blocks, std::int64_t sample_count, std::int64_t cap);

struct SttBacklogPolicy {
  double max_seconds = 4.0;
  // The rate of the capped audio: the 16 kHz source rate, not the wire rate.
  std::int64_t source_sample_rate_hz = 16000;

  // max_seconds x source_sample_rate_hz, truncated toward zero.
  std::int64_t max_source_samples() const;
  // trim_oldest at max_source_samples(); works in place on the ring's
  // accumulator.
  TrimResult trim_accumulator(std::deque<SampleBlock>& blocks, std::int64_t sample_count) const;

  bool operator==(const SttBacklogPolicy&) const = default;
};

// STT_BACKLOG_MAX_SECONDS (default 4.0, clamped to 0.5..30.0) of `env`.
SttBacklogPolicy default_stt_backlog_policy(const platform::env::Environment& env);
// The same from the process environment.
SttBacklogPolicy default_stt_backlog_policy();

}  // namespace corvane::audio
