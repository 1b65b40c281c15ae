// The closer's close timer, floors, false onsets, cuts and re-buffering.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "base/log.h"
#include "corvane/records/models.h"
#include "corvane/stt/sync/slice_closer.h"
#include "corvane/tests/stt/sync/closer_rig.h"

namespace corvane {
namespace {

using test::CloserRig;
using test::kLoud;
using test::pcm_of;

TEST(SliceCloserTimerTest, AStrongerReasonReplacesTheArmedOneAndAnEqualOneKeepsItsGrace) {
  CloserRig rig;
  rig.feed(10, kLoud);
  rig.feed(12, 0);
  ASSERT_EQ(rig.armed.size(), 1u);
  std::uint64_t silence_token = rig.armed[0].token;

  rig.closer.on_vad_state(PauseState::HARD_PAUSE);
  ASSERT_EQ(rig.armed.size(), 2u);
  EXPECT_EQ(rig.armed[1].reason, CloseReason::hard_pause);
  EXPECT_DOUBLE_EQ(rig.armed[1].grace_s, 0.1);

  rig.closer.on_vad_state(PauseState::HARD_PAUSE);
  rig.closer.scheduler().apply(std::nullopt, "soft", std::nullopt);
  rig.closer.on_vad_state(PauseState::SOFT_PAUSE);
  rig.feed(3, 0);
  EXPECT_EQ(rig.armed.size(), 2u);
  EXPECT_EQ(rig.closer.pending_reason(), CloseReason::hard_pause);

  rig.closer.fire_timer(silence_token);  // the replaced timer's grace runs out: nothing
  EXPECT_TRUE(rig.slices.empty());
  rig.fire();
  ASSERT_EQ(rig.slices.size(), 1u);
  EXPECT_EQ(rig.slices[0].reason, CloseReason::hard_pause);
}

TEST(SliceCloserTimerTest, SpeakingInTheGraceDisarmsAndResumesOnlyALongEnoughSlice) {
  struct Case {
    int loud_chunks;
    bool resumes;
  };
  constexpr std::array<Case, 2> kCases{{{42, true}, {30, false}}};
  for (const Case& c : kCases) {
    CloserRig rig;
    rig.feed(c.loud_chunks, kLoud);
    rig.closer.on_vad_state(PauseState::HARD_PAUSE);
    ASSERT_TRUE(rig.closer.timer_armed());
    rig.closer.on_vad_state(PauseState::SPEAKING);
    EXPECT_FALSE(rig.closer.timer_armed());
    EXPECT_FALSE(rig.closer.vad_paused());
    std::vector<CloseReason> want;
    if (c.resumes) want.push_back(CloseReason::vad_resume);
    EXPECT_EQ(rig.immediate, want) << c.loud_chunks;
  }
}

TEST(SliceCloserTimerTest, StatesThatDoNotCloseAreOnlyRecorded) {
  CloserRig rig;
  rig.feed(50, kLoud);
  for (PauseState s : {PauseState::SOFT_PAUSE, PauseState::TRAILING, PauseState::SHORT_PAUSE}) {
    rig.closer.on_vad_state(s);
  }
  EXPECT_FALSE(rig.closer.vad_paused());
  EXPECT_TRUE(rig.armed.empty());

  CloserRig off({.on_vad = false});
  off.feed(50, kLoud);
  off.closer.on_vad_state(PauseState::HARD_PAUSE);
  EXPECT_TRUE(off.armed.empty());
  off.feed(20, 0);  // the voice model let go of the utterance, but pause closes are off
  EXPECT_TRUE(off.armed.empty());
}

TEST(SliceCloserFlushTest, FloorsFollowTheReasonAndTheQuietRun) {
  CloserRig rig;
  struct Case {
    CloseReason reason;
    std::int64_t below_hard_pause;
    std::int64_t from_hard_pause;
  };
  constexpr std::array<Case, 6> kCases{{
      {CloseReason::stop, 80, 80},
      {CloseReason::hard_pause, 80, 80},
      {CloseReason::pcm_silence, 2000, 80},
      {CloseReason::soft_pause, 2000, 2000},
      {CloseReason::vad_resume, 2000, 2000},
      {CloseReason::max_slice, 2000, 2000},
  }};
  rig.feed(1, kLoud);
  rig.feed(13, 0);  // 650 ms counted
  for (const Case& c : kCases) EXPECT_EQ(rig.closer.close_floor_ms(c.reason), c.below_hard_pause) << wire_value(c.reason);
  rig.feed(1, 0);  // 700 ms
  for (const Case& c : kCases) EXPECT_EQ(rig.closer.close_floor_ms(c.reason), c.from_hard_pause) << wire_value(c.reason);
}

struct FlushCase {
  const char* name;
  int idle_chunks;           // quiet audio before the onset (pre-roll)
  std::int64_t speech_ms;    // loud audio after it
  CloseReason reason;
  bool closing;
  const char* log;           // the one line logged, or "" for none
  std::int64_t cut_ms;       // the slice posted, or -1 for none
  std::int64_t left_ms;      // what stays in the buffer
};

TEST(SliceCloserFlushTest, EachCloseIsIgnoredDroppedHeldRecycledOrCut) {
  const std::array<FlushCase, 9> kCases{{
      {"closing ignores pauses", 0, 3000, CloseReason::hard_pause, true, "", -1, 3000},
      {"stop drops 79 ms", 0, 79, CloseReason::stop, false,
       "V STT SYNC drop short slice reason=stop duration_ms=79 bytes=2528", -1, 0},
      {"stop cuts 80 ms", 0, 80, CloseReason::stop, false,
       "V STT SYNC close reason=stop duration_ms=80 bytes=2560 seq=1 in_flight=0", 80, 0},
      {"max age holds 50 ms", 0, 50, CloseReason::max_slice, false,
       "V STT SYNC hold short slice reason=max_slice duration_ms=50 bytes=1600", -1, 50},
      {"soft pause holds below the minimum", 0, 1500, CloseReason::soft_pause, false,
       "V STT SYNC hold sub-utterance reason=soft_pause buffer_ms=1500 floor_ms=2000", -1, 1500},
      {"a click after idle audio is recycled", 12, 150, CloseReason::hard_pause, false,
       "V STT SYNC recycle false onset reason=hard_pause utterance_ms=150 pre_roll_ms=600", -1, 0},
      {"quiet close of a click is recycled", 12, 100, CloseReason::pcm_silence, false,
       "V STT SYNC recycle false onset reason=pcm_silence utterance_ms=100 pre_roll_ms=600", -1, 0},
      {"stop posts the click", 12, 100, CloseReason::stop, false,
       "V STT SYNC close reason=stop duration_ms=700 bytes=22400 seq=1 in_flight=0", 700, 0},
      {"stop while closing cuts", 0, 3000, CloseReason::stop, true,
       "V STT SYNC close reason=stop duration_ms=3000 bytes=96000 seq=1 in_flight=0", 3000, 0},
  }};
  for (const FlushCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CloserRig rig;
    rig.feed(c.idle_chunks, 0);
    rig.closer.on_pcm(pcm_of(c.speech_ms, kLoud));
    if (c.closing) {
      rig.closer.begin_stop();
      EXPECT_EQ(rig.immediate, std::vector{CloseReason::stop});
    }
    base::log::Capture capture;
    rig.closer.flush(c.reason);
    std::vector<std::string> want;
    if (*c.log) want.push_back(c.log);
    EXPECT_EQ(capture.messages(), want);
    if (c.cut_ms < 0) {
      EXPECT_TRUE(rig.slices.empty());
    } else {
      ASSERT_EQ(rig.slices.size(), 1u);
      EXPECT_EQ(static_cast<std::int64_t>(rig.slices[0].pcm.size()), c.cut_ms * kSyncBytesPerMs);
      EXPECT_EQ(rig.slices[0].reason, c.reason);
      EXPECT_DOUBLE_EQ(rig.slices[0].speech_end_ts, rig.clock_s);
    }
    EXPECT_EQ(rig.closer.pcm_duration_ms(), c.left_ms);
  }
}

TEST(SliceCloserFlushTest, ARecycledOnsetKeepsTheNewestAudioAsPreRoll) {
  CloserRig rig;
  rig.feed(12, 0);
  std::string click = pcm_of(150, kLoud);
  rig.closer.on_pcm(click);
  rig.closer.flush(CloseReason::hard_pause);
  EXPECT_TRUE(rig.closer.pcm().empty());
  EXPECT_EQ(rig.closer.leading_pre_roll_ms(), 0);
  EXPECT_EQ(rig.closer.silence_ms(), 0);
  ASSERT_EQ(rig.closer.pre_roll().size(), 600u * kSyncBytesPerMs);
  EXPECT_TRUE(rig.closer.pre_roll().substr(rig.closer.pre_roll().size() - click.size()) == click);
}

TEST(SliceCloserFlushTest, CutsAreNumberedInOrderAndStartAgainAfterReset) {
  CloserRig rig;
  base::log::Capture capture;
  for (int i = 0; i < 3; ++i) {
    rig.feed(2, kLoud);
    rig.closer.flush(CloseReason::hard_pause);
  }
  ASSERT_EQ(rig.slices.size(), 3u);
  EXPECT_EQ(rig.slices[2].seq, 3);
  EXPECT_EQ(capture.messages().back(), "V STT SYNC close reason=hard_pause duration_ms=100 bytes=3200 seq=3 in_flight=2");

  rig.closer.reset();
  rig.feed(2, kLoud);
  rig.closer.flush(CloseReason::stop);
  ASSERT_EQ(rig.slices.size(), 4u);
  EXPECT_EQ(rig.slices[3].seq, 1);
  EXPECT_NE(rig.slices[3].generation, rig.slices[0].generation);
}

// A failed slice goes back ahead of the audio that followed it when no
// later slice overtook it, the slice was not the stop's and the merged
// audio fits the maximum slice age.
TEST(SliceCloserRebufferTest, OnlyTheNewestFittingSliceGoesBack) {
  struct Case {
    const char* name;
    int cuts_after;
    CloseReason reason;
    std::int64_t failed_ms;
    std::int64_t since_ms;
    const char* outcome;
    std::int64_t buffered_ms;
    bool earlier_run = false;  // the closer was reset and cut one slice since
  };
  const std::array<Case, 6> kCases{{
      {"newest", 0, CloseReason::hard_pause, 3000, 500, "rebuffered for retry", 3500},
      {"overtaken", 1, CloseReason::hard_pause, 3000, 500, "dropped", 500},
      {"fits the maximum", 0, CloseReason::max_slice, 15000, 5000, "rebuffered for retry", 20000},
      {"over the maximum", 0, CloseReason::max_slice, 15000, 6000, "dropped, retry buffer full", 6000},
      {"stop slice", 0, CloseReason::stop, 3000, 500, "dropped", 500},
      {"an earlier run's", 0, CloseReason::hard_pause, 3000, 500, "dropped", 500, true},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CloserRig rig;
    rig.closer.on_pcm(pcm_of(c.failed_ms, kLoud));
    rig.closer.flush(c.reason == CloseReason::stop ? CloseReason::stop : CloseReason::hard_pause);
    ASSERT_EQ(rig.slices.size(), 1u);
    SyncSlice failed = rig.slices[0];
    failed.reason = c.reason;
    for (int i = 0; i < c.cuts_after; ++i) {
      rig.feed(2, kLoud);
      rig.closer.flush(CloseReason::hard_pause);
    }
    if (c.earlier_run) {
      rig.closer.reset();
      rig.feed(2, kLoud);
      rig.closer.flush(CloseReason::hard_pause);
      ASSERT_EQ(rig.slices.back().seq, failed.seq);
    }
    std::string since = pcm_of(c.since_ms, kLoud);
    rig.closer.on_pcm(since);
    base::log::Capture capture;
    rig.closer.rebuffer_failed_slice(failed);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"V STT SYNC post failed seq=1 reason=" + std::string(wire_value(c.reason)) +
                                       " \u2014 " + c.outcome + " (" + std::to_string(c.buffered_ms) +
                                       "ms buffered)"});
    EXPECT_EQ(rig.closer.pcm_duration_ms(), c.buffered_ms);
    if (c.buffered_ms > c.since_ms) {
      EXPECT_TRUE(rig.closer.pcm() == failed.pcm + since);
    }
  }
}

// Re-buffered audio is speech: a later close must not take it for a click
// after idle pre-roll and recycle it away.
TEST(SliceCloserRebufferTest, RebufferedSpeechIsNotRecycledAsAFalseOnset) {
  CloserRig rig;
  rig.closer.on_pcm(pcm_of(3000, kLoud));
  rig.closer.flush(CloseReason::hard_pause);
  ASSERT_EQ(rig.slices.size(), 1u);
  rig.feed(12, 0);
  rig.feed(2, kLoud);  // an onset with 600 ms of pre-roll and 100 ms of speech
  EXPECT_EQ(rig.closer.leading_pre_roll_ms(), 600);
  rig.closer.rebuffer_failed_slice(rig.slices[0]);
  EXPECT_EQ(rig.closer.leading_pre_roll_ms(), 0);
  rig.closer.flush(CloseReason::hard_pause);
  ASSERT_EQ(rig.slices.size(), 2u);
  EXPECT_EQ(rig.slices[1].pcm.size(), 3700u * kSyncBytesPerMs);
}

TEST(SliceCloserRebufferTest, ASliceOfAnEarlierRunChangesNothing) {
  CloserRig rig;
  rig.closer.on_pcm(pcm_of(3000, kLoud));
  rig.closer.flush(CloseReason::hard_pause);
  rig.closer.reset();
  rig.closer.on_pcm(pcm_of(500, kLoud));
  rig.closer.rebuffer_failed_slice(rig.slices[0]);
  EXPECT_EQ(rig.closer.pcm_duration_ms(), 500);
}

}  // namespace
}  // namespace corvane
