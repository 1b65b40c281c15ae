// The speech timeline: the worked example, generations and the window edges.
#include <gtest/gtest.h>

#include <vector>

#include "corvane/audio/speech_timeline.h"

namespace corvane::audio {
namespace {

// Every frame lasts 32 ms and carries the same generation. Frames go in as listed, and the tests
// list them by start time.
SpeechTimeline with_frames(std::int64_t generation, const std::vector<std::pair<std::int64_t, bool>>& frames) {
  SpeechTimeline timeline;
  for (auto [start_ms, speech] : frames) timeline.record({start_ms, generation}, 32, speech);
  return timeline;
}

TEST(SpeechTimeline, TheWorkedExample) {
  const SpeechTimeline t = with_frames(3, {{0, true}, {32, true}, {64, false}, {96, true}});
  // The frames at 0 and 32 join into one run, which the window cuts to start at 10; the frame at
  // 96 lasts until 128 and is cut to 110. The voiced time is then 54 + 14 = 68 ms.
  EXPECT_EQ(t.voiced_runs(10, 110, 3), (std::vector<VoicedRun>{{10, 64}, {96, 110}}));
  EXPECT_EQ(t.voiced_ms(10, 110, 3), 68);
  EXPECT_TRUE(t.covers(10, 110, 3));
  EXPECT_FALSE(t.covers(10, 200, 3));
  EXPECT_EQ(t.covered_through_ms(3), 128);
  EXPECT_TRUE(t.voiced_runs(10, 110, 2).empty());
  EXPECT_EQ(t.voiced_ms(10, 110, 2), 0);
  EXPECT_FALSE(t.covers(10, 110, 2));
  EXPECT_EQ(t.covered_through_ms(2), std::nullopt);
}

TEST(SpeechTimeline, AnotherGenerationReplacesTheContentAndClearForgetsIt) {
  SpeechTimeline t = with_frames(5, {{0, true}, {32, true}});
  t.record({0, 4}, 32, true);  // older or newer alike
  EXPECT_EQ(t.generation(), 4);
  // The single new frame ends at 32, where generation 5 had reached 64, so nothing of the old
  // content counts any more.
  EXPECT_EQ(t.covered_through_ms(4), 32);
  EXPECT_EQ(t.covered_through_ms(5), std::nullopt);
  EXPECT_TRUE(t.voiced_runs(0, 64, 5).empty());
  t.clear();
  EXPECT_EQ(t.generation(), std::nullopt);
  // Even a window of no length is not covered once no generation is held.
  EXPECT_FALSE(t.covers(0, 0, 4));
  EXPECT_EQ(t.voiced_ms(0, 64, 4), 0);
}

TEST(SpeechTimeline, WindowEdgesAreHalfOpen) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, bool>> frames;
    std::int64_t start_ms, end_ms;
    std::vector<VoicedRun> runs;
  };
  const std::vector<Case> cases = {
      {"a frame ending at the start is outside", {{0, true}}, 32, 64, {}},
      {"a frame starting at the end is outside", {{64, true}}, 32, 64, {}},
      {"a window inside one frame", {{32, true}}, 40, 50, {{40, 50}}},
      {"a gap splits the run", {{0, true}, {64, true}}, 0, 96, {{0, 32}, {64, 96}}},
      {"silence gives no run", {{0, false}, {32, false}}, 0, 64, {}},
      {"an empty window has no run", {{0, true}}, 20, 20, {}},
  };
  for (const Case& c : cases) {
    const SpeechTimeline t = with_frames(1, c.frames);
    EXPECT_EQ(t.voiced_runs(c.start_ms, c.end_ms, 1), c.runs) << c.name;
  }
  const SpeechTimeline gap = with_frames(1, {{0, true}, {64, true}});
  EXPECT_TRUE(gap.covers(0, 96, 1));  // gaps are not examined
  // A reversed window counts as covered as long as the generation matches.
  EXPECT_TRUE(gap.covers(50, 10, 1));
  EXPECT_FALSE(gap.covers(50, 10, 2));
}

TEST(SpeechTimeline, AFullTimelineLetsItsOldestFrameGo) {
  SpeechTimeline t;
  // The 4097th frame pushes out the one at 0 and no other, so the frame at 32 is the oldest left.
  for (std::int64_t i = 0; i < 4097; ++i) t.record({i * 32, 1}, 32, true);
  EXPECT_FALSE(t.covers(0, 32, 1));
  EXPECT_TRUE(t.covers(32, 64, 1));
}

}  // namespace
}  // namespace corvane::audio
