// The closer's audio intake: the quiet test, pre-roll, trailing silence and
// the quiet-audio close.
#include <gtest/gtest.h>

#include <array>

#include "corvane/records/models.h"
#include "corvane/stt/sync/slice_closer.h"
#include "corvane/tests/stt/sync/closer_rig.h"

namespace corvane {
namespace {

using test::CloserRig;
using test::kLoud;
using test::pcm_of;

TEST(SliceCloserIntakeTest, ChunkRmsReadsLittleEndianSamplesAndIgnoresAnOddByte) {
  EXPECT_DOUBLE_EQ(chunk_rms(""), 0.0);
  EXPECT_DOUBLE_EQ(chunk_rms(std::string(1, '\x7f')), 0.0);
  EXPECT_DOUBLE_EQ(chunk_rms(pcm_of(50, 0)), 0.0);
  EXPECT_DOUBLE_EQ(chunk_rms(pcm_of(50, 1234)), 1234.0);
  EXPECT_DOUBLE_EQ(chunk_rms(pcm_of(50, -32768)), 32768.0);
  EXPECT_DOUBLE_EQ(chunk_rms(pcm_of(1, 300) + "\x01"), 300.0);
}

TEST(SliceCloserIntakeTest, DigitalSilenceIsIdleAudioHeldAsBoundedPreRoll) {
  CloserRig rig;
  rig.feed(20, 0);
  EXPECT_TRUE(rig.closer.pcm().empty());
  EXPECT_EQ(rig.closer.pre_roll().size(), 600u * kSyncBytesPerMs);
  EXPECT_DOUBLE_EQ(rig.closer.last_speech_ts(), 0.0);

  rig.feed(1, kLoud);
  EXPECT_EQ(rig.closer.leading_pre_roll_ms(), 600);
  EXPECT_EQ(rig.closer.pcm_duration_ms(), 650);
  EXPECT_EQ(rig.closer.utterance_ms(), 50);
  EXPECT_TRUE(rig.closer.pre_roll().empty());
  EXPECT_DOUBLE_EQ(rig.closer.last_speech_ts(), rig.clock_s);
}

TEST(SliceCloserIntakeTest, TheRelativeThresholdDecaysPerChunkAfterAPeak) {
  CloserRig rig;
  rig.feed(1, 10000);
  double peak_at = rig.clock_s;
  rig.feed(36, 1500);  // 15 % of the peak: quiet while 0.18 * 0.995^n stays above it
  EXPECT_DOUBLE_EQ(rig.closer.last_speech_ts(), peak_at);
  rig.feed(1, 1500);
  EXPECT_DOUBLE_EQ(rig.closer.last_speech_ts(), rig.clock_s);
}

TEST(SliceCloserIntakeTest, OnlyTheTrailingSilenceAllowanceEntersTheSlice) {
  struct Case {
    std::int64_t keep_ms;
    std::int64_t kept_ms;
  };
  constexpr std::array<Case, 3> kCases{{{40, 0}, {200, 200}, {0, 0}}};
  for (const Case& c : kCases) {
    CloserRig rig({.trailing_silence_keep_ms = c.keep_ms});
    rig.feed(4, kLoud);
    rig.feed(10, 0);
    EXPECT_EQ(rig.closer.pcm_duration_ms(), 200 + c.kept_ms) << c.keep_ms;
  }
}

TEST(SliceCloserIntakeTest, QuietChunksWhileTheVoiceModelHoldsTheUtteranceAreKeptAndArmNothing) {
  for (PauseState held : {PauseState::SPEAKING, PauseState::TRAILING, PauseState::SHORT_PAUSE,
                          PauseState::SOFT_PAUSE}) {
    CloserRig rig;
    rig.feed(10, kLoud);
    rig.closer.on_vad_state(held);
    rig.armed.clear();
    rig.feed(30, 0);
    EXPECT_EQ(rig.closer.pcm_duration_ms(), 2000) << wire_value(held);
    EXPECT_TRUE(rig.armed.empty()) << wire_value(held);
  }
}

// Only speech tells the scheduler the slice's length: quiet audio held by
// the voice model never closes the slice at its maximum age, the next loud
// chunk does.
TEST(SliceCloserIntakeTest, OnlyASpokenChunkReachesTheMaximumAge) {
  CloserRig rig({.max_slice_ms = 1000});
  rig.closer.on_vad_state(PauseState::SPEAKING);
  rig.feed(2, kLoud);
  rig.feed(30, 0);
  EXPECT_TRUE(rig.immediate.empty());
  rig.feed(1, kLoud);
  EXPECT_EQ(rig.immediate, std::vector{CloseReason::max_slice});
}

TEST(SliceCloserIntakeTest, QuietRunArmsTheSilenceCloseOnlyWhenEnabledAndPastTheFloor) {
  struct Case {
    bool on_vad;
    int loud_chunks;
    bool armed;
  };
  constexpr std::array<Case, 3> kCases{{{true, 6, true}, {false, 6, false}, {true, 4, false}}};
  for (const Case& c : kCases) {
    CloserRig rig({.on_vad = c.on_vad});
    rig.feed(c.loud_chunks, kLoud);
    rig.feed(40, 0);
    EXPECT_EQ(!rig.armed.empty(), c.armed) << c.on_vad << " " << c.loud_chunks;
    if (!rig.armed.empty()) {
      EXPECT_EQ(rig.armed.front().reason, CloseReason::pcm_silence);
      EXPECT_DOUBLE_EQ(rig.armed.front().grace_s, 0.0);
    }
  }
}

TEST(SliceCloserIntakeTest, SpeechCancelsTheSilenceCloseOnlyOnceItHasDrainedTheCount) {
  CloserRig rig({.silence_close_ms = 300, .silence_leak_ms = 100});
  rig.feed(10, kLoud);
  rig.feed(6, 0);  // 300 ms counted: armed
  ASSERT_TRUE(rig.closer.timer_armed());
  rig.feed(2, kLoud);  // 100 left
  EXPECT_TRUE(rig.closer.timer_armed());
  rig.feed(1, kLoud);
  EXPECT_FALSE(rig.closer.timer_armed());
}

// Speech drains the silence counter, it does not reset it, not even at the
// onset.
TEST(SliceCloserIntakeTest, SpeechDrainsTheSilenceCountAtTheOnsetToo) {
  CloserRig rig({.silence_leak_ms = 100});
  rig.feed(60, 0);
  EXPECT_EQ(rig.closer.silence_ms(), 3000);
  rig.feed(10, kLoud);
  EXPECT_EQ(rig.closer.silence_ms(), 2000);
}

// 600 ms of pre-roll and a 1.2 s command: the quiet run arms at its 12th
// chunk, is held by the 2 s floor twice and posts at the 14th, when the run
// reaches the hard-pause length.
TEST(SliceCloserIntakeTest, AShortCommandPostsWhenTheQuietRunReachesTheHardPause) {
  CloserRig rig;
  rig.feed(12, 0);
  rig.feed(24, kLoud);
  int posted_at = 0;
  for (int quiet = 1; quiet <= 20 && rig.slices.empty(); ++quiet) {
    rig.feed(1, 0);
    if (rig.closer.timer_armed()) rig.fire();
    if (!rig.slices.empty()) posted_at = quiet;
    if (quiet < 12) {
      EXPECT_TRUE(rig.armed.empty()) << quiet;
    }
  }
  EXPECT_EQ(rig.armed.size(), 3u);
  EXPECT_EQ(posted_at, 14);
  ASSERT_EQ(rig.slices.size(), 1u);
  EXPECT_EQ(rig.slices[0].pcm.size(), 1800u * kSyncBytesPerMs);
  EXPECT_EQ(rig.slices[0].reason, CloseReason::pcm_silence);
  EXPECT_EQ(rig.slices[0].seq, 1);
}

}  // namespace
}  // namespace corvane
