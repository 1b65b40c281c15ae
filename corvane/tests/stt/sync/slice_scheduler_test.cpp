/*
 * Checks how audio length, pause and stop reports become close reasons. The scheduler calls its
 * callback inside the note call itself, so each test can look at the recorded reasons straight
 * afterwards, with no loop or timer. Settings are normalised at construction and again in apply(),
 * but the two treat an unknown pause mode differently.
 */
#include "corvane/stt/sync/slice_scheduler.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "corvane/records/models.h"

namespace corvane {
namespace {

// The callback holds a pointer to the probe, so the probe must outlive the scheduler it makes and
// stay where it is.
struct SchedulerProbe {
  std::vector<CloseReason> closes;
  SyncSliceScheduler make(SyncSliceScheduler::Settings settings) {
    return SyncSliceScheduler([this](CloseReason r) { closes.push_back(r); }, settings);
  }
};

TEST(SyncSliceSchedulerTest, ConstructorNormalisesThePauseModeAndTheMaximum) {
  struct Case {
    const char* mode;
    std::int64_t max_ms;
    const char* want_mode;
    std::int64_t want_max;
  };
  // The mode is trimmed and lower-cased, and whatever is then neither soft nor hard becomes hard.
  // A maximum of 500 is raised to 1000, while 120000 passes unchanged.
  constexpr std::array<Case, 5> kCases{{
      {" Soft ", 20000, "soft", 20000},
      {"HARD", 20000, "hard", 20000},
      {"", 20000, "hard", 20000},
      {"medium", 500, "hard", 1000},
      {"soft", 120000, "soft", 120000},
  }};
  for (const Case& c : kCases) {
    SchedulerProbe probe;
    SyncSliceScheduler s = probe.make({.vad_enabled = true, .vad_pause = c.mode, .max_slice_ms = c.max_ms});
    EXPECT_EQ(s.vad_pause(), c.want_mode) << c.mode;
    EXPECT_EQ(s.max_slice_ms(), c.want_max) << c.mode;
  }
  // Default settings give soft, unlike an empty mode passed explicitly, which falls back to hard.
  EXPECT_EQ(SyncSliceScheduler([](CloseReason) {}).vad_pause(), "soft");
}

TEST(SyncSliceSchedulerTest, ApplyChangesOnlyWhatIsGivenAndUsable) {
  SchedulerProbe probe;
  SyncSliceScheduler s = probe.make({.vad_enabled = true, .vad_pause = "soft", .max_slice_ms = 20000});
  s.apply(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(s.vad_enabled());
  EXPECT_EQ(s.vad_pause(), "soft");
  EXPECT_EQ(s.max_slice_ms(), 20000);
  // Here an unknown or empty mode leaves the current one in place, where the constructor would
  // have turned it into hard.
  s.apply(std::nullopt, "medium", std::nullopt);
  EXPECT_EQ(s.vad_pause(), "soft");
  s.apply(std::nullopt, "", std::nullopt);
  EXPECT_EQ(s.vad_pause(), "soft");
  // Usable values get the same treatment as at construction: " HARD" is trimmed and lower-cased,
  // and 500 becomes 1000.
  s.apply(false, " HARD", 500);
  EXPECT_FALSE(s.vad_enabled());
  EXPECT_EQ(s.vad_pause(), "hard");
  EXPECT_EQ(s.max_slice_ms(), 1000);
  EXPECT_TRUE(probe.closes.empty());
}

TEST(SyncSliceSchedulerTest, MaximumAgeClosesOnEveryReportAtOrAboveIt) {
  SchedulerProbe probe;
  SyncSliceScheduler s = probe.make({});
  s.note_audio_ms(19999);
  EXPECT_TRUE(probe.closes.empty());
  s.note_audio_ms(20000);
  // The scheduler does not remember that it has already asked for a close: 20500 fires again after
  // 20000. The repeats end only when the reported length drops below the maximum.
  s.note_audio_ms(20500);
  EXPECT_EQ(probe.closes, (std::vector{CloseReason::max_slice, CloseReason::max_slice}));

  // Lowering the maximum below what is buffered waits for the next report.
  probe.closes.clear();
  s.apply(std::nullopt, std::nullopt, 5000);
  EXPECT_TRUE(probe.closes.empty());
  // 6000 is far below the old maximum of 20000, so this close shows the new one is in force.
  s.note_audio_ms(6000);
  EXPECT_EQ(probe.closes, std::vector{CloseReason::max_slice});
}

TEST(SyncSliceSchedulerTest, PausesCloseByFlagAndMode) {
  struct Case {
    bool enabled;
    const char* mode;
    PauseState state;
    std::optional<CloseReason> want;
  };
  // Soft mode closes on both kinds of pause and hard mode only on the hard one. The reason follows
  // the pause reported, not the mode, and a cleared flag silences both.
  const std::array<Case, 10> kCases{{
      {true, "hard", PauseState::SOFT_PAUSE, std::nullopt},
      {true, "hard", PauseState::HARD_PAUSE, CloseReason::hard_pause},
      {true, "soft", PauseState::SOFT_PAUSE, CloseReason::soft_pause},
      {true, "soft", PauseState::HARD_PAUSE, CloseReason::hard_pause},
      {true, "soft", PauseState::SPEAKING, std::nullopt},
      {true, "soft", PauseState::TRAILING, std::nullopt},
      {true, "soft", PauseState::SHORT_PAUSE, std::nullopt},
      {false, "soft", PauseState::SOFT_PAUSE, std::nullopt},
      {false, "soft", PauseState::HARD_PAUSE, std::nullopt},
      {false, "hard", PauseState::HARD_PAUSE, std::nullopt},
  }};
  for (const Case& c : kCases) {
    SchedulerProbe probe;
    SyncSliceScheduler s = probe.make({.vad_enabled = c.enabled, .vad_pause = c.mode});
    s.note_pause(c.state);
    // At most one close is expected, so comparing lists also catches a doubled one.
    std::vector<CloseReason> want;
    if (c.want) want.push_back(*c.want);
    EXPECT_EQ(probe.closes, want) << c.enabled << " " << c.mode << " " << wire_value(c.state);
  }
}

TEST(SyncSliceSchedulerTest, StopAndMaximumAgeCloseWithPausesOff) {
  SchedulerProbe probe;
  // The flag gates pauses only; without these two ways to close, a slice could grow without end or
  // be lost at the stop.
  SyncSliceScheduler s = probe.make({.vad_enabled = false});
  s.note_audio_ms(20000);
  s.note_stop();
  EXPECT_EQ(probe.closes, (std::vector{CloseReason::max_slice, CloseReason::stop}));
}

}  // namespace
}  // namespace corvane
