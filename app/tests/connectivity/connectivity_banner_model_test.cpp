// The strip's model over the real banner notifier: each banner's words,
// colour and closing, the slow banner's words by quality, and the user's
// close reaching the notifier as a manual dismissal.
#include "app/connectivity/connectivity_banner_model.h"

#include <chrono>

#include <gtest/gtest.h>

#include "app/connectivity/connectivity_banner.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app {
namespace {

using namespace std::chrono_literals;

TEST(ConnectivityBannerModelTest, EachBannerHasItsWordsColourAndClosing) {
  struct Case {
    ConnectivityBannerType type;
    NetworkQuality quality;
    const char* text;
    const char* background;
    bool closable;
    int displayMs;
  };
  // Only the slow banner is tried with several qualities: they change its words but not its colour
  // or closing. It is also the only one the user can close, and back online is the only one with a
  // display time, 1700 ms where the others have 0.
  const Case cases[] = {
      {ConnectivityBannerType::none, NetworkQuality::good, "", "", false, 0},
      {ConnectivityBannerType::offline, NetworkQuality::poor,
       "You're offline, so some features won't load. Try switching networks.", "#BB1411", false, 0},
      {ConnectivityBannerType::slow, NetworkQuality::poor, "Poor network connection detected. Try switching networks.",
       "#CC7A00", true, 0},
      {ConnectivityBannerType::slow, NetworkQuality::unknown, "Checking network quality…", "#CC7A00", true, 0},
      {ConnectivityBannerType::slow, NetworkQuality::moderate, "Network may be slow", "#CC7A00", true, 0},
      {ConnectivityBannerType::slow, NetworkQuality::excellent, "Good connection", "#CC7A00", true, 0},
      {ConnectivityBannerType::backOnline, NetworkQuality::good, "You're back online!", "#479E4C", false, 1700},
  };
  for (const Case& c : cases) {
    const ConnectivityBannerLook look = connectivityBannerLook(c.type, c.quality);
    // One of the expected texts holds a "…", so the literals are decoded as UTF-8 before the
    // comparison.
    EXPECT_EQ(look.text, QString::fromUtf8(c.text)) << memberName(c.type);
    EXPECT_EQ(look.background, QString::fromUtf8(c.background)) << memberName(c.type);
    EXPECT_EQ(look.closable, c.closable) << memberName(c.type);
    EXPECT_EQ(look.displayMs, c.displayMs) << memberName(c.type);
    // The icon is missing exactly when there is no banner; each other type must bring one.
    EXPECT_EQ(look.icon.isEmpty(), c.type == ConnectivityBannerType::none) << memberName(c.type);
  }
}

TEST(ConnectivityBannerModelTest, TheModelFollowsTheNotifierAndTheCloseIsTheUsers) {
  test::RecordedLogging log;
  test::FakeScheduler scheduler;
  ConnectivityBannerPolicy policy;
  // The notifier's clock reads the same scheduler it is given for its delayed work, so one advance
  // moves both and the test needs no real waiting.
  ConnectivityBannerNotifier notifier(ConnectivityStatus::connected, NetworkQuality::good, policy, scheduler,
                                      [&] { return BannerTime(scheduler.now()); }, log.service);
  ConnectivityBannerModel model(notifier, nullptr);
  int changes = 0;
  QObject::connect(&model, &ConnectivityBannerModel::changed, [&] { ++changes; });
  EXPECT_EQ(model.bannerType(), "none");

  // The banner is read only after the scheduler has moved on by a second, which lets the
  // notifier's scheduled work run first.
  notifier.qualityChanged(NetworkQuality::poor);
  scheduler.advance(1s);
  ASSERT_EQ(model.bannerType(), "slow");
  EXPECT_GT(changes, 0);
  // Without a quality source the slow banner reads as still checking.
  EXPECT_EQ(model.text(), QString::fromUtf8("Checking network quality…"));
  EXPECT_EQ(model.quality(), "unknown");
  EXPECT_TRUE(model.closable());

  // True marks the close as the user's. The notifier must then drop the banner and keep a
  // suppression for the slow type, with the policy's manual length.
  model.dismiss(true);
  scheduler.advance(1s);
  EXPECT_EQ(model.bannerType(), "none");
  // Checked first because `at` throws when the type has no entry.
  ASSERT_TRUE(notifier.state().suppressFor.contains(ConnectivityBannerType::slow));
  EXPECT_EQ(notifier.state().suppressFor.at(ConnectivityBannerType::slow),
            std::chrono::milliseconds(ConnectivityBannerPolicy::kManualSuppression));
}

}  // namespace
}  // namespace app
