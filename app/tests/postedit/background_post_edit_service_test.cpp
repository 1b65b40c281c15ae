// The program's post-edit service over the real edit ledger: the commit
// hook (its field, the ledger fallback), the ledger's streams, the setting
// and the applied pairs; on the fake engine clock.
#include "app/postedit/background_post_edit_service.h"

#include <QObject>
#include <gtest/gtest.h>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The ledger stamps its windows with the engine clock's wall time.
class EngineWallClock final : public WallClock {
 public:
  explicit EngineWallClock(const EngineClock& clock) : clock_(clock) {}
  TimePoint now() const override {
    return TimePoint::local(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.wallNow().time_since_epoch()).count());
  }

 private:
  const EngineClock& clock_;
};

class ScriptedSetting final : public BackgroundEditSetting {
 public:
  bool on = true;
  bool backgroundEditOn() const override { return on; }
};

class BackgroundPostEditServiceTest : public ::testing::Test {
 protected:
  test::RecordedLogging logging;
  test::FakeEngineClock clock;
  EngineWallClock wall{clock};
  QObject streamContext;
  RecentEditLedger ledger{logging.service, wall, streamContext};
  ScriptedSetting setting;
  bool ownPunctuation = false;
  std::vector<PostEditCandidate> dispatched;
  BackgroundPostEditService service{{.ledger = ledger,
                                     .clock = clock,
                                     .logging = logging.service,
                                     .setting = setting,
                                     .ownPunctuation = [this] { return ownPunctuation; },
                                     .dispatch = [this](PostEditScheduler&, const PostEditCandidate& c,
                                                        std::int64_t) { dispatched.push_back(c); }}};

  RecentEditWindow typeInto(const Text& field, std::int64_t start, const Text& text, const Text& commitId) {
    return *ledger.recordEditWindow(EditWindowWrite{.start = start,
                                                    .afterText = text,
                                                    .source = RecentEditSource::dareduzivCommit,
                                                    .focusKey = field,
                                                    .rootWindowHandle = 7,
                                                    .commitId = commitId});
  }
  static InjectCommitEvent commit(const Text& id, const Text& text, const Text& boundary = U"") {
    return InjectCommitEvent({.commitId = id, .boundaryKind = boundary, .text = text});
  }
  static InjectionResult typed(std::vector<RecentEditWindow> tracked) {
    return InjectionResult({.success = true, .trackedWindows = List<RecentEditWindow>(std::move(tracked))});
  }
  std::vector<std::string> debug() const {
    return logging.messages(std::string(BackgroundPostEditService::kLogTag), LogLevel::fine);
  }
};

TEST_F(BackgroundPostEditServiceTest, ACommitFollowsItsFieldAndIsDispatchedWhenQuiet) {
  const RecentEditWindow window = typeInto(U"atspi:1/field", 0, U"The patient is stable. ", U"c1");
  service.onCommitInjected(commit(U"c1", window->afterText), typed({window}));
  EXPECT_EQ(service.scheduler().field().trackedFocusKey, U"atspi:1/field");
  EXPECT_EQ(service.scheduler().workVersion(), 1);
  EXPECT_TRUE(service.scheduler().idlePollRunning());
  clock.advance(1s);
  ASSERT_EQ(dispatched.size(), 1U);
  EXPECT_EQ(dispatched[0].reason, "sealed_sentence");
  EXPECT_EQ(dispatched[0].end, 22);
}

TEST_F(BackgroundPostEditServiceTest, WithoutTrackedWindowsTheLedgerWindowOfTheCommitStandsIn) {
  typeInto(U"f", 0, U"first ", U"c0");
  typeInto(U"f", 6, U"second ", U"c1");
  service.onCommitInjected(commit(U"c1", U"second "), typed({}));
  const std::vector<std::string> lines = debug();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Commit c1 missing tracked windows in result; using ledger window rew_2 fallback"),
            lines.end());
  EXPECT_EQ(service.scheduler().workVersion(), 1);

  // Windows written by no commit carry an empty id: an empty commit id
  // never takes one of them.
  typeInto(U"f", 13, U"third", U"");
  service.onCommitInjected(commit(U"", U"third"), typed({}));
  EXPECT_EQ(service.scheduler().workVersion(), 1);
}

TEST_F(BackgroundPostEditServiceTest, NothingMovesWhileOffOrWithOwnPunctuation) {
  const RecentEditWindow window = typeInto(U"f", 0, U"Stable. ", U"c1");
  for (const auto& [on, own] : {std::pair{false, false}, std::pair{true, true}}) {
    setting.on = on;
    ownPunctuation = own;
    service.onCommitInjected(commit(U"c1", U"Stable. "), typed({window}));
    EXPECT_EQ(service.scheduler().workVersion(), 0);
    EXPECT_FALSE(service.scheduler().field().lastCommitAt.has_value());
  }
}

TEST_F(BackgroundPostEditServiceTest, TheLedgerStreamsFeedVoiceOwnedRangesAndSealedTurns) {
  setting.on = true;
  typeInto(U"f", 0, U"dictated words", U"c1");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !service.voiceOwned().rangesFor(U"f").empty(); }));
  EXPECT_EQ(service.voiceOwned().rangesFor(U"f").front().end, 14);
  // The first focus key seen is adopted without a reset.
  EXPECT_EQ(service.scheduler().field().trackedFocusKey, U"f");

  ledger.recordTurnRange(3, 0, 14, U"dictated words");
  ledger.removeTurn(3);
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return service.scheduler().counters().get("turn_sealed_reschedule") == 1; }));
  EXPECT_EQ(service.scheduler().workVersion(), 1);
}

TEST_F(BackgroundPostEditServiceTest, AppliedPairsReachListenersUntilDisposed) {
  std::vector<PostEditCorrections> heard;
  const Unsubscribe stop = service.listenCorrections([&](const PostEditCorrections& pairs) { heard.push_back(pairs); });
  service.publishAppliedPairs({{"occured", "occurred"}});
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0][0].second, "occurred");
  service.dispose();
  service.publishAppliedPairs({{"a", "b"}});
  EXPECT_EQ(heard.size(), 1U);
  stop();
}

TEST_F(BackgroundPostEditServiceTest, ASessionHandOffInvalidatesTheArmedSchedule) {
  const RecentEditWindow window = typeInto(U"f", 0, U"The patient is stable. ", U"c1");
  service.onCommitInjected(commit(U"c1", window->afterText), typed({window}));
  ASSERT_TRUE(service.scheduler().scheduleTimerActive());
  const std::int64_t generation = service.scheduler().sessionGeneration();
  service.resetForSession();
  EXPECT_EQ(service.scheduler().sessionGeneration(), generation + 1);
  EXPECT_FALSE(service.scheduler().scheduleTimerActive());
  clock.advance(600ms);
  EXPECT_TRUE(dispatched.empty());
}

}  // namespace
}  // namespace app
