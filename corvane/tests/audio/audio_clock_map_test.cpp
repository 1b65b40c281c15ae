// The audio clock map: the worked example, padding, the frontier, capacity,
// replays and the generation rule of a turn's clock.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "corvane/audio/audio_clock_map.h"

namespace corvane::audio {
namespace {

// Frames A [0, 1600) at 0 ms and B [1600, 3200) at 50 ms of generation 7,
// then a 1600-byte pad without a position.
AudioClockMap worked_example() {
  AudioClockMap map(16000);
  map.on_sent(1600, CapturePosition{0, 7});
  map.on_sent(1600, CapturePosition{50, 7});
  map.on_sent(1600, std::nullopt);
  return map;
}

TEST(AudioClockMap, TheWorkedExample) {
  const AudioClockMap map = worked_example();
  EXPECT_EQ(map.socket_sent_ms(), 150);
  const std::vector<std::pair<std::int64_t, std::optional<CapturePosition>>> cases = {
      {0, CapturePosition{0, 7}},    {70, CapturePosition{70, 7}}, {50, CapturePosition{50, 7}},
      {100, CapturePosition{100, 7}}, {120, std::nullopt},          {-1, std::nullopt}};
  for (const auto& [socket_ms, expected] : cases) EXPECT_EQ(map.to_capture(socket_ms), expected) << socket_ms;

  const std::optional<TurnAudioClock> clock =
      map.turn_audio_clock({.turn_audio_ms = 90, .force_audio_ms = 60, .audio_clock_offset_ms = 10});
  ASSERT_TRUE(clock);
  EXPECT_EQ(*clock, (TurnAudioClock{7, 100, 70, U"", std::nullopt}));
  EXPECT_EQ(map.turn_audio_clock({.turn_audio_ms = 90, .force_audio_ms = 110, .audio_clock_offset_ms = 10}),
            (TurnAudioClock{7, 100, std::nullopt, U"", std::nullopt}));
  EXPECT_EQ(map.turn_audio_clock({.turn_audio_ms = 115, .force_audio_ms = 110, .audio_clock_offset_ms = 0}),
            std::nullopt);
}

TEST(AudioClockMap, EmptyFramesAndPaddingAndAResetMapNothing) {
  AudioClockMap map(16000);
  EXPECT_EQ(map.to_capture(0), std::nullopt);
  EXPECT_EQ(map.turn_audio_clock({.turn_audio_ms = 0}), std::nullopt);
  map.on_sent(0, CapturePosition{0, 1});
  map.on_sent(-5, CapturePosition{0, 1});
  EXPECT_EQ(map.socket_sent_ms(), 0);
  map.on_sent(320, std::nullopt);  // 10 ms of padding first
  map.on_sent(1600, CapturePosition{0, 1});
  EXPECT_EQ(map.to_capture(5), std::nullopt);
  EXPECT_EQ(map.to_capture(10), (CapturePosition{0, 1}));
  map.reset();
  EXPECT_EQ(map.socket_sent_ms(), 0);
  EXPECT_EQ(map.to_capture(10), std::nullopt);
}

TEST(AudioClockMap, AnOlderSpansEndMapsOnlyWhereAnotherSpanFollows) {
  AudioClockMap map(16000);
  map.on_sent(1600, CapturePosition{0, 1});
  map.on_sent(1600, CapturePosition{200, 1});  // replayed elsewhere
  EXPECT_EQ(map.to_capture(50), (CapturePosition{200, 1}));  // the later span wins
  map.on_sent(1600, std::nullopt);
  map.on_sent(1600, CapturePosition{400, 1});
  EXPECT_EQ(map.to_capture(100), std::nullopt);  // end of B, followed by padding
  EXPECT_EQ(map.to_capture(200), (CapturePosition{450, 1}));  // the frontier
}

TEST(AudioClockMap, CapacityReplaysAndTheWireRate) {
  AudioClockMap full(16000);
  for (int i = 0; i < 4097; ++i) full.on_sent(1600, CapturePosition{i * 50, 1});
  EXPECT_EQ(full.to_capture(10), std::nullopt);
  EXPECT_EQ(full.to_capture(60), (CapturePosition{60, 1}));

  AudioClockMap replay(16000);
  replay.on_sent(1600, CapturePosition{0, 1});
  replay.reset();
  replay.on_sent(1600, CapturePosition{0, 1});  // the same audio after a reconnect
  EXPECT_EQ(replay.to_capture(20), (CapturePosition{20, 1}));
  EXPECT_EQ(replay.to_capture(60), std::nullopt);

  AudioClockMap odd(22050);
  EXPECT_EQ(odd.socket_bytes_per_ms(), 44);
  odd.on_sent(2205, CapturePosition{0, 1});
  EXPECT_EQ(odd.socket_sent_ms(), 50);
  EXPECT_EQ(odd.to_capture(30), (CapturePosition{30, 1}));
}

TEST(AudioClockMap, ATurnClockKeepsToTheCutsGenerationAndPassesMarksThrough) {
  AudioClockMap map(16000);
  map.on_sent(1600, CapturePosition{0, 7});
  map.on_sent(1600, CapturePosition{0, 8});
  const ProxyCutMark mark{.outcome = "match", .mark = U","};
  EXPECT_EQ(map.turn_audio_clock({.turn_audio_ms = 60, .force_audio_ms = 20, .force_partial_tail_mark = U",",
                                  .cut_mark = mark}),
            (TurnAudioClock{7, std::nullopt, 20, U",", mark}));
  EXPECT_EQ(map.turn_audio_clock({.turn_audio_ms = 60, .cut_mark = mark}),
            (TurnAudioClock{8, 10, std::nullopt, U"", mark}));
}

}  // namespace
}  // namespace corvane::audio
