#include "app/shell/home/home_view_model.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"

namespace {


struct Home : ::testing::Test {
  app::test::RecordedLogging logging;
  app::test::FakeScheduler scheduler;
  app::IdleDareduzivController controller;
  app::test::RecordingStartServices start;
  app::HomeViewModel home{controller, start, scheduler, logging.service};
};

TEST_F(Home, ModeMenuActsOnlyThroughInteractiveOptions) {
  std::vector<app::ModeAction> actions;
  home.setModeHandler([&](app::ModeAction a) { actions.push_back(a); });
  home.setRemoteSession({app::CitrixConnectionState::disconnected, false});
  home.chooseMode(1);  // "Not detected": greyed, ignores taps
  home.chooseMode(0);  // Local while local: nothing to do
  EXPECT_TRUE(actions.empty());
  home.setRemoteSession({app::CitrixConnectionState::disconnected, true});
  home.chooseMode(1);
  home.setRemoteSession({app::CitrixConnectionState::connected, true});
  home.chooseMode(0);
  home.chooseMode(1);
  home.chooseMode(7);
  EXPECT_EQ(actions, (std::vector<app::ModeAction>{app::ModeAction::connect, app::ModeAction::disconnect,
                                                   app::ModeAction::disconnect}));
}

TEST_F(Home, StripsCloseAndTheWatcherConsumesLaterEvents) {
  int changes = 0;
  QObject::connect(&home, &app::HomeViewModel::dictationChanged, [&] { ++changes; });
  controller.updateState([](const app::DareduzivState& s) {
    auto next = s;
    next.errorMessage = "Microphone unavailable";
    next.noticeMessage = "Reconnected";
    return next;
  });
  EXPECT_EQ(home.errorMessage().toStdString(), "Microphone unavailable");
  home.clearError();
  EXPECT_TRUE(home.errorMessage().isEmpty());
  EXPECT_EQ(home.noticeMessage().toStdString(), "Reconnected");
  EXPECT_GE(changes, 2);

  home.homeFirstFrame();
  controller.updateState([](const app::DareduzivState& s) {
    auto next = s;
    next.startBlocked = app::RequiredUpdateStartBlock{};
    return next;
  });
  EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.state().startBlocked));
}

// A start refused for a required update brings its dismissed banner back:
// the banner is told to work itself out again; other refusals change no
// dismissal.
TEST_F(Home, ARefusedStartForARequiredUpdateTellsTheBannerItsDismissalWent) {
  int told = 0;
  QObject::connect(&home, &app::HomeViewModel::bannerDismissalsChanged, [&] { ++told; });
  home.homeFirstFrame();
  home.bannerDismissals() = app::HomeBannerDismissals({.dismissedRequiredVersion = app::toText("2.0")});
  const auto refuse = [&](app::StartBlock block) {
    controller.updateState([block](const app::DareduzivState& s) {
      auto next = s;
      next.startBlocked = block;
      return next;
    });
  };
  refuse(app::ManagedUpdateStartBlock{});
  EXPECT_EQ(told, 0);
  refuse(app::RequiredUpdateStartBlock{});
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(home.bannerDismissals()->dismissedRequiredVersion);
  // Nothing dismissed any more: nothing to tell.
  refuse(app::RequiredUpdateStartBlock{});
  EXPECT_EQ(told, 1);
}

TEST_F(Home, AnEventRaisedBeforeTheHomePageIsHandledAfterItsFirstFrame) {
  controller.updateState([](const app::DareduzivState& s) {
    auto next = s;
    next.startBlocked = app::ManagedUpdateStartBlock{};
    return next;
  });
  EXPECT_FALSE(std::holds_alternative<std::monostate>(controller.state().startBlocked));
  home.homeFirstFrame();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.state().startBlocked));
}

// A refusal raised before the home page's first frame is pending until
// then: the error strip waits for it, the notice strip does not.
TEST_F(Home, TheErrorStripWaitsWhileARefusedStartIsPending) {
  controller.updateState([](const app::DareduzivState& s) {
    auto next = s;
    next.errorMessage = "Update required";
    next.noticeMessage = "Reconnected";
    next.startBlocked = app::ManagedUpdateStartBlock{};
    return next;
  });
  EXPECT_TRUE(home.stripsVisible());
  EXPECT_FALSE(home.errorStripVisible());
  home.homeFirstFrame();
  EXPECT_TRUE(home.errorStripVisible());
  EXPECT_EQ(home.errorMessage().toStdString(), "Update required");
}

TEST_F(Home, ImpersonationBannerNeedsAllThree) {
  home.setImpersonation(true, true, "");
  EXPECT_FALSE(home.showImpersonationBanner());
  home.setImpersonation(false, true, "a@b.org");
  EXPECT_FALSE(home.showImpersonationBanner());
  home.setImpersonation(true, true, "a@b.org");
  EXPECT_TRUE(home.showImpersonationBanner());
}

TEST_F(Home, WelcomeSubtitleEscapesAndEmphasises) {
  home.setFirstName(std::string("<b>Al</b>"));
  EXPECT_EQ(home.welcomeTitle().toStdString(), "Welcome <b>Al</b>!");
  EXPECT_NE(home.welcomeSubtitle().indexOf("<b><i>Ctrl + Shift + D</i></b>"), -1);
}

}  // namespace
