// The signed-out notice: "Please log in again." in the main window's
// snackbar for 5 s and on the overlay for its flash; a second call while
// one runs joins it, and a snackbar that cannot be shown leaves the flash
// to show the notice.
#include "app/overlay/signed_out_notice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "app/overlay/overlay_ctrl.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelValue;
using Shown = std::vector<std::pair<std::string, std::chrono::milliseconds>>;

struct SignedOutNoticeTest : ::testing::Test {
  std::vector<ChannelValue> overlayErrors() const {
    std::vector<ChannelValue> messages;
    for (const HostCall* call : world.host.callsOf("setOverlayError")) messages.push_back(*argument(*call, "message"));
    return messages;
  }

  OverlayWorld world;
  RecordedLogging log;
  DesktopOverlayCtrl ctrl{OverlayCtrlDeps{.engine = world.engine,
                                          .scheduler = world.clock,
                                          .now = [this] { return world.clock.now(); },
                                          .mainWindowMinimized = [] { return false; },
                                          .mainWindowFocused = [] { return true; },
                                          .logger = world.logger}};
  Shown snackbars;
  bool noMainWindow = false;
  SignedOutNotice notice{SignedOutNoticeDeps{
      .overlay = &ctrl,
      .showWarning =
          [this](const std::string& message, std::chrono::milliseconds shownFor) {
            if (noMainWindow) throw std::runtime_error("no main window");
            snackbars.emplace_back(message, shownFor);
          },
      .logging = log.service}};
};

TEST_F(SignedOutNoticeTest, TheSnackbarAndTheOverlaySayPleaseLogInAgainOnceForCallsThatJoin) {
  Started first(notice.show());
  Started joined(notice.show());
  EXPECT_EQ(snackbars, (Shown{{"Please log in again.", 5000ms}}));
  EXPECT_EQ(overlayErrors(), std::vector<ChannelValue>{ChannelValue("Please log in again.")});
  EXPECT_FALSE(first.done());
  world.clock.advance(1500ms);
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(joined.done());
  EXPECT_FALSE(ctrl.visible());
  // Once it has ended, the next call shows it again.
  Started again(notice.show());
  EXPECT_EQ(snackbars.size(), 2u);
  world.clock.advance(1500ms);
  EXPECT_TRUE(again.done());
}

TEST_F(SignedOutNoticeTest, WithoutTheMainWindowTheOverlayStillShowsIt) {
  noMainWindow = true;
  Started shown(notice.show());
  EXPECT_TRUE(snackbars.empty());
  EXPECT_EQ(overlayErrors(), std::vector<ChannelValue>{ChannelValue("Please log in again.")});
  world.clock.advance(1500ms);
  EXPECT_TRUE(shown.done());
  bool logged = false;
  for (const LogRecord& record : log.records()) {
    logged = logged || (record.message == "Could not show re-login prompt: no main window" &&
                        record.loggerName == "SignedOutNotice");
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace app::test
