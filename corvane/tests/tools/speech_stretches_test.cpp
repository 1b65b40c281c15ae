/*
 * Feeds generated runs of quiet and tone to SpeechStretches and checks the events that come back.
 * The detector keeps its state between feed() calls, so opened and closed times run on from the
 * first audio it received, while heard times count from the start of the stretch.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "corvane/tests/tools/replay_audio.h"
#include "devproxy/speech_stretches.h"

namespace corvane::tools {
namespace {

using Kind = StretchEvent::Kind;
using test::PcmBuilder;

// Opened and closed events only, with their times.
std::vector<std::pair<Kind, std::int64_t>> edges(const std::vector<StretchEvent>& events) {
  std::vector<std::pair<Kind, std::int64_t>> out;
  for (const StretchEvent& e : events) {
    if (e.kind != Kind::heard) out.emplace_back(e.kind, e.at_ms);
  }
  return out;
}

TEST(SpeechStretchesTest, FrameLevelIsRmsBelowFullScale) {
  const std::array<std::int16_t, 4> full{32767, -32768, 32767, -32768};
  // 3277 is about a tenth of 32768, and 20 * log10(0.1) is -20.
  const std::array<std::int16_t, 4> tenth{3277, -3277, 3277, -3277};
  const std::array<std::int16_t, 4> zeros{0, 0, 0, 0};
  EXPECT_NEAR(frame_dbfs(full), 0.0, 0.01);
  EXPECT_NEAR(frame_dbfs(tenth), -20.0, 0.01);
  // Silence has no finite level in decibels, so zeros and an empty frame both give the floor of
  // exactly -120.
  EXPECT_EQ(frame_dbfs(zeros), -120.0);
  EXPECT_EQ(frame_dbfs({}), -120.0);
}

TEST(SpeechStretchesTest, StretchesOpenAndCloseWhereTheLoudAudioStartsAndEnds) {
  struct Case {
    const char* name;
    PcmBuilder audio;
    std::vector<std::pair<Kind, std::int64_t>> expected;
  };
  // A closed time is the end of the last loud audio, not the moment the quiet grew long enough:
  // 500 + 300 gives 800, though 700 ms of quiet follow. That 700 ms closes a stretch; 500 ms
  // leaves it open.
  const std::vector<Case> cases = {
      {"one stretch", PcmBuilder().quiet(500).tone(300).quiet(700), {{Kind::opened, 500}, {Kind::closed, 800}}},
      {"a short gap stays inside the stretch",
       PcmBuilder().quiet(100).tone(200).quiet(300).tone(200).quiet(700),
       {{Kind::opened, 100}, {Kind::closed, 800}}},
      {"a long gap makes two stretches",
       PcmBuilder().tone(200).quiet(800).tone(200).quiet(700),
       {{Kind::opened, 0}, {Kind::closed, 200}, {Kind::opened, 1000}, {Kind::closed, 1200}}},
      {"a click shorter than the onset is no stretch", PcmBuilder().quiet(200).tone(20).quiet(900), {}},
      {"a stretch still open at the end of the audio has not closed", PcmBuilder().quiet(100).tone(300).quiet(500),
       {{Kind::opened, 100}}},
      {"noise below the threshold is no stretch", PcmBuilder().quiet(2000, 150), {}},
  };
  for (const Case& c : cases) {
    SpeechStretches stretches;
    EXPECT_EQ(edges(stretches.feed(c.audio.bytes())), c.expected) << c.name;
  }
}

TEST(SpeechStretchesTest, TheSplitOfTheBytesChangesNothing) {
  const PcmBuilder audio = PcmBuilder().quiet(150).tone(250).quiet(650).tone(100).quiet(50);
  SpeechStretches whole;
  const std::vector<StretchEvent> expected = whole.feed(audio.bytes());
  // Odd and even splits, down to one byte at a time.
  for (const std::size_t step : {1u, 3u, 320u, 3201u}) {
    SpeechStretches split;
    std::vector<StretchEvent> events;
    const auto& bytes = audio.bytes();
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      // The last piece may be shorter than the step. Odd steps cut a 16-bit sample in two, so its
      // halves must be joined across feed() calls.
      const std::size_t n = std::min(step, bytes.size() - at);
      const auto got = split.feed(std::span(bytes).subspan(at, n));
      events.insert(events.end(), got.begin(), got.end());
    }
    EXPECT_EQ(events, expected) << "step " << step;
    // 150 + 250 + 650 + 100 + 50 ms.
    EXPECT_EQ(split.received_ms(), 1200);
  }
}

TEST(SpeechStretchesTest, HeardTimesCountTheReceivedAudioIntoTheStretch) {
  SpeechStretches stretches;
  stretches.feed(PcmBuilder().quiet(200).bytes());
  std::vector<StretchEvent> events = stretches.feed(PcmBuilder().tone(100).bytes());
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.front().kind, Kind::opened);
  EXPECT_EQ(events.front().at_ms, 200);
  // The quiet before it: the +-10 steps, about -70 dBFS.
  EXPECT_NEAR(events.front().peak_dbfs, -70.3, 0.5);
  EXPECT_EQ(events.back().kind, Kind::heard);
  EXPECT_EQ(events.back().at_ms, 100);
  // A stretch closed by hand ends at its last loud frame.
  stretches.feed(PcmBuilder().quiet(200).bytes());
  // 200 ms of quiet is too short to end the stretch by itself, so close() ends it at 200 + 100 =
  // 300, not at the 500 ms received so far.
  events = stretches.close();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::closed);
  EXPECT_EQ(events[0].at_ms, 300);
  EXPECT_NEAR(events[0].peak_dbfs, -21.3, 0.5);
  EXPECT_FALSE(stretches.open());
  EXPECT_TRUE(stretches.close().empty());
}

}  // namespace
}  // namespace corvane::tools
