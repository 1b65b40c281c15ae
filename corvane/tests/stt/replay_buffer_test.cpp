/*
 * Checks the buffer that holds sent audio for replay after a reconnect: chunks are tracked in
 * order, copied out by a snapshot, and dropped when confirmed or when the buffer is full.
 * Synthetic chunks carry a start time and a generation, and the tests compare the start times left
 * in the buffer. A chunk's end comes from its byte count, so the PCM size and the buffer's bytes
 * per millisecond must agree.
 */
#include "corvane/stt/replay_buffer.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane {
namespace {

// 100 ms at 16 kHz: 3200 bytes, 32 bytes per millisecond.
constexpr std::int64_t BYTES_PER_MS = 32;

audio::SttChunk chunk_at(std::int64_t start_ms, std::int64_t generation = 1, std::int64_t duration_ms = 100) {
  audio::SttChunk chunk;
  // The length matters more than the content: 100 ms makes 3200 bytes, from which the buffer works
  // out where the chunk ends.
  chunk.pcm.assign(static_cast<std::size_t>(duration_ms * BYTES_PER_MS), static_cast<std::uint8_t>(start_ms / 100));
  chunk.position = {start_ms, generation};
  return chunk;
}

std::vector<std::int64_t> starts(const SttReplayBuffer& buffer) {
  std::vector<std::int64_t> out;
  for (const auto& chunk : buffer.snapshot()) out.push_back(chunk.position.start_ms);
  return out;
}

TEST(SttReplayBuffer, CapacityKeepsAboutTenSecondsRoundingHalfToEven) {
  struct Case {
    std::int64_t duration_ms;
    std::size_t expected;
  };
  // 160 ms gives 62.5, which goes to the even 62, while 480 ms gives 20.83 and rounds to 21. Zero
  // and negative durations count as 1 ms, which avoids a division by zero. At 5000 ms the quotient
  // is only 2, so the minimum of 5 applies.
  const std::array cases{Case{100, 100}, Case{50, 200}, Case{160, 62}, Case{480, 21},
                         Case{0, 10000},  Case{-3, 10000}, Case{5000, 5}, Case{400, 25}};
  for (const Case& c : cases) EXPECT_EQ(replay_max_chunks(c.duration_ms), c.expected) << c.duration_ms;
}

TEST(SttReplayBuffer, SnapshotKeepsChunksSoAFailedReplayLosesNothing) {
  SttReplayBuffer buffer(10, BYTES_PER_MS);
  for (std::int64_t ms : {0, 100, 200}) buffer.track(chunk_at(ms));
  EXPECT_EQ(buffer.snapshot().size(), 3u);
  // The replay's copy went nowhere; the next attempt still has all of it.
  EXPECT_EQ(starts(buffer), (std::vector<std::int64_t>{0, 100, 200}));
  buffer.track(chunk_at(300));
  EXPECT_EQ(starts(buffer), (std::vector<std::int64_t>{0, 100, 200, 300}));
}

TEST(SttReplayBuffer, FullBufferDropsTheOldest) {
  SttReplayBuffer buffer(3, BYTES_PER_MS);
  // Five chunks into three places push out 0 and 100.
  for (std::int64_t ms : {0, 100, 200, 300, 400}) buffer.track(chunk_at(ms));
  EXPECT_EQ(starts(buffer), (std::vector<std::int64_t>{200, 300, 400}));
}

TEST(SttReplayBuffer, ConfirmationDropsOnlyAudioEndingAtOrBeforeTheFrontier) {
  struct Case {
    audio::CapturePosition frontier;
    std::vector<std::int64_t> kept;
  };
  // Chunks [0,100) [100,200) [200,300) of generation 1, and one of generation 2.
  const std::array cases{
      Case{{0, 1}, {0, 100, 200, 0}},
      Case{{199, 1}, {100, 200, 0}},
      Case{{200, 1}, {200, 0}},
      Case{{10000, 1}, {0}},
      // A frontier of another generation never confirms this one's audio.
      Case{{10000, 2}, {0, 100, 200}},
  };
  for (const Case& c : cases) {
    SttReplayBuffer buffer(10, BYTES_PER_MS);
    for (std::int64_t ms : {0, 100, 200}) buffer.track(chunk_at(ms));
    buffer.track(chunk_at(0, 2));
    // A frontier of 199 drops only the first chunk, since the second ends at 200; a frontier of
    // 200 drops both. The trailing 0 in the expected lists is the generation 2 chunk, which only a
    // generation 2 frontier removes.
    buffer.confirm_through(c.frontier);
    EXPECT_EQ(starts(buffer), c.kept) << c.frontier.start_ms << "/" << c.frontier.generation;
  }
}

TEST(SttReplayBuffer, ShortChunksEndByTheirOwnLength) {
  SttReplayBuffer buffer(10, BYTES_PER_MS);
  buffer.track(chunk_at(0, 1, 10));
  buffer.track(chunk_at(10, 1, 10));
  // The first chunk has 320 bytes and so ends at 10, exactly on the frontier, and is dropped.
  // Assuming a fixed 100 ms would wrongly keep it.
  buffer.confirm_through({10, 1});
  EXPECT_EQ(starts(buffer), (std::vector<std::int64_t>{10}));
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace corvane
