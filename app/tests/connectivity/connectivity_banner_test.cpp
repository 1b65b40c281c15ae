// The connectivity banner over timelines of status and quality changes:
// which banner shows when, and what keeps a closed or cleared one away.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/connectivity/connectivity_banner.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Type = ConnectivityBannerType;
using Status = ConnectivityStatus;
using Quality = NetworkQuality;

// The notifier on the fake scheduler's clock, with every banner change
// it published and when.
struct BannerRig {
  // The constructor registers the listener before it returns, so a change made as a test's first
  // step is recorded too. The initializer reads policy, scheduler and log, and the clock lambda
  // reads the fake scheduler, so a banner's time and a timer's time come from one source.
  explicit BannerRig(Status status = Status::unknown, Quality quality = Quality::unknown)
      : notifier(status, quality, policy, scheduler, [this] { return BannerTime(scheduler.now()); }, log.service) {
    notifier.listen([this](const ConnectivityBannerState& state) {
      // The list counts as starting from none, and a state whose type equals the last recorded one
      // is dropped. A test can therefore compare shown with a plain list of transitions: offline
      // published twice in a row gives one entry.
      const Type before = shown.empty() ? Type::none : shown.back().second;
      if (state.type != before) shown.emplace_back(scheduler.now(), state.type);
    });
  }
  // Takes a time on the test's own timeline, not a step, and passes on the difference. At 10 s,
  // at(11s) advances by 1 s, so the times within a test have to go forward.
  void at(std::chrono::milliseconds when) { scheduler.advance(when - scheduler.now()); }
  std::size_t logged(const std::string& line) {
    std::size_t n = 0;
    // The comparison adds 0 or 1 and matches the whole line, so a message that merely contains the
    // text isn't counted.
    for (const std::string& message : log.messages("ConnectivityBanner", LogLevel::info)) n += message == line;
    return n;
  }

  // The order of these members matters. The notifier's initializer uses the log, the scheduler and
  // the policy, so they have to be built before it.
  test::RecordedLogging log;
  test::FakeScheduler scheduler;
  ConnectivityBannerPolicy policy;
  ConnectivityBannerNotifier notifier;
  std::vector<std::pair<std::chrono::milliseconds, Type>> shown;
};

using Shown = std::vector<std::pair<std::chrono::milliseconds, Type>>;

// The first move from unknown to connected is a start, not a reconnection, so it must not bring up
// the back-online banner.
TEST(ConnectivityBannerTest, StartingOnAWorkingNetworkShowsNothing) {
  BannerRig rig;
  rig.at(100ms);
  rig.notifier.statusChanged(Status::connected);
  rig.at(900ms);
  rig.notifier.qualityChanged(Quality::good);
  rig.at(10s);
  EXPECT_TRUE(rig.shown.empty());
  EXPECT_EQ(rig.notifier.state().type, Type::none);
}

// The drop at 10 s is confirmed after a grace of 400 ms, which puts offline at 10.4 s. The
// reconnection at 11 s shows back online at once, and the hard timeout ends it 2 s later, at 13 s.
// The quality report at 20 s comes after that and must not bring anything back.
TEST(ConnectivityBannerTest, ADropOfASecondShowsOfflineThenBackOnlineOnce) {
  BannerRig rig(Status::connected, Quality::good);
  rig.at(10s);
  rig.notifier.statusChanged(Status::disconnected);
  rig.at(11s);
  rig.notifier.statusChanged(Status::connected);
  rig.at(20s);
  rig.notifier.qualityChanged(Quality::good);
  rig.at(30s);
  EXPECT_EQ(rig.shown, (Shown{{10400ms, Type::offline}, {11000ms, Type::backOnline}, {13000ms, Type::none}}));
  EXPECT_EQ(rig.logged("Back-online hard timeout reached; dismissing"), 1u);
  EXPECT_EQ(rig.logged("Confirmed disconnected after grace window"), 1u);
}

TEST(ConnectivityBannerTest, TheBannerViewEndsBackOnlineBeforeTheHardTimeout) {
  BannerRig rig(Status::connected, Quality::good);
  rig.notifier.statusChanged(Status::disconnected);
  rig.at(1s);
  rig.notifier.statusChanged(Status::connected);
  rig.at(1500ms);
  // Dismissed half a second after back online appeared, well before the timeout due at 3 s. The
  // zero count below shows that the timeout doesn't act on a banner that has already gone.
  rig.notifier.dismiss(false);
  rig.at(10s);
  EXPECT_EQ(rig.shown, (Shown{{400ms, Type::offline}, {1000ms, Type::backOnline}, {1500ms, Type::none}}));
  EXPECT_EQ(rig.logged("Back-online hard timeout reached; dismissing"), 0u);
}

// Both drops last 200 ms, less than the 400 ms grace, so offline appears for neither. The first
// reconnection shows back online from 5.2 s to 7.2 s; the second, at 10.2 s, shows nothing because
// one has already been handled.
TEST(ConnectivityBannerTest, AShortDropShowsBackOnlineOnlyWhenNoReconnectionWasHandled) {
  BannerRig rig(Status::connected, Quality::good);
  rig.at(5s);
  rig.notifier.statusChanged(Status::disconnected);
  rig.at(5200ms);
  rig.notifier.statusChanged(Status::connected);
  rig.at(10s);
  rig.notifier.statusChanged(Status::disconnected);
  rig.at(10200ms);
  rig.notifier.statusChanged(Status::connected);
  rig.at(20s);
  EXPECT_EQ(rig.shown, (Shown{{5200ms, Type::backOnline}, {7200ms, Type::none}}));
}

// The quality is poor throughout, so the reconnection at 1 s goes from offline straight to slow,
// with neither back online nor none between them. Slow has no 2 s timeout: it is still the last
// entry at 5 s.
TEST(ConnectivityBannerTest, AReconnectionOnAPoorNetworkShowsSlowDirectly) {
  BannerRig rig(Status::connected, Quality::poor);
  rig.notifier.statusChanged(Status::disconnected);
  rig.at(1s);
  rig.notifier.statusChanged(Status::connected);
  rig.at(5s);
  EXPECT_EQ(rig.shown, (Shown{{400ms, Type::offline}, {1000ms, Type::slow}}));
}

TEST(ConnectivityBannerTest, ClosedSlowStaysAwayAnHour) {
  BannerRig rig(Status::connected, Quality::good);
  rig.at(1s);
  rig.notifier.qualityChanged(Quality::poor);
  ASSERT_EQ(rig.notifier.state().type, Type::slow);
  rig.at(2s);
  rig.notifier.dismiss(true);
  rig.at(30min);
  // Passing through good makes the following poor a real change. It must neither show the banner
  // nor move the end of the hour, which still counts from the close at 2 s.
  rig.notifier.qualityChanged(Quality::good);
  rig.notifier.qualityChanged(Quality::poor);
  EXPECT_EQ(rig.notifier.state().type, Type::none);
  // The hour (and 50 ms) after the close, it shows again on its own.
  rig.at(2s + 1h + 49ms);
  EXPECT_EQ(rig.notifier.state().type, Type::none);
  // No status or quality call comes between the check 1 ms earlier and this one, so a timer set by
  // the notifier has to bring the banner back.
  rig.at(2s + 1h + 50ms);
  EXPECT_EQ(rig.notifier.state().type, Type::slow);
  EXPECT_EQ(rig.logged("Suppression expired for ConnectivityBannerType.slow; re-evaluating"), 1u);
}

TEST(ConnectivityBannerTest, SlowClearedByItselfStaysAwayFifteenMinutes) {
  BannerRig rig(Status::connected, Quality::good);
  rig.at(1s);
  rig.notifier.qualityChanged(Quality::poor);
  ASSERT_EQ(rig.notifier.state().type, Type::slow);
  const auto cleared = 2h;
  rig.at(cleared);
  // Here the cause goes away and nobody closes the banner. That also starts a suppression, but a
  // shorter one than the hour after a close by hand.
  rig.notifier.qualityChanged(Quality::good);
  EXPECT_EQ(rig.notifier.state().type, Type::none);
  rig.at(cleared + 10min);
  rig.notifier.qualityChanged(Quality::poor);
  EXPECT_EQ(rig.notifier.state().type, Type::none);
  // At least one, because the number of evaluations that meet the suppression isn't part of the
  // rule.
  EXPECT_GE(rig.logged("Banner ConnectivityBannerType.slow suppressed"), 1u);
  rig.at(cleared + 15min);
  // The quality has been poor since the 10 minute step, so unknown goes in between to make poor a
  // change again. Exactly 15 minutes after the clearing is already late enough.
  rig.notifier.qualityChanged(Quality::unknown);
  rig.notifier.qualityChanged(Quality::poor);
  EXPECT_EQ(rig.notifier.state().type, Type::slow);
}

// While the status is unknown, quality changes are gathered and not evaluated one by one. The
// changes come at 0, 100 and 200 ms, and the single evaluation of the last value, good, is logged
// at 500 ms. The zero count at 499 ms shows that the first good wasn't evaluated on arrival.
TEST(ConnectivityBannerTest, QualityChangesWhileTheStatusIsUnknownAreEvaluatedOnce) {
  BannerRig rig;
  rig.notifier.qualityChanged(Quality::good);
  rig.at(100ms);
  rig.notifier.qualityChanged(Quality::poor);
  rig.at(200ms);
  rig.notifier.qualityChanged(Quality::good);
  rig.at(499ms);
  EXPECT_EQ(rig.logged("EVALUATE: status=ConnectivityStatus.unknown, quality=NetworkQuality.good -> "
                       "desired=ConnectivityBannerType.none"),
            0u);
  rig.at(500ms);
  EXPECT_EQ(rig.logged("EVALUATE: status=ConnectivityStatus.unknown, quality=NetworkQuality.good -> "
                       "desired=ConnectivityBannerType.none"),
            1u);
}

TEST(ConnectivityBannerTest, TheSuppressionRules) {
  const ConnectivityBannerPolicy policy;
  // Ten hours in, so the earlier times in the table stay above zero.
  const BannerTime now(10h);
  struct Case {
    const char* name;
    Type type;
    std::map<Type, BannerTime> dismissedAt;
    // A type without an entry here falls back to 15 minutes, which is why the table is refused at
    // 14 minutes and allowed at 15. An entry replaces that: closed for 1 h, offline is still
    // refused after 30 minutes.
    std::map<Type, std::chrono::milliseconds> suppressFor;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"never dismissed", Type::slow, {}, {}, true},
      {"dismissed by itself 14 minutes ago", Type::slow, {{Type::slow, now - 14min}}, {}, false},
      {"dismissed by itself 15 minutes ago", Type::slow, {{Type::slow, now - 15min}}, {}, true},
      {"closed 30 minutes ago for an hour", Type::offline, {{Type::offline, now - 30min}}, {{Type::offline, 1h}}, false},
      {"back online is never held back", Type::backOnline, {{Type::backOnline, now - 1s}}, {{Type::backOnline, 1h}},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy.isAllowed(c.type, now, c.dismissedAt, c.suppressFor), c.allowed) << c.name;
  }
}

}  // namespace
}  // namespace app
