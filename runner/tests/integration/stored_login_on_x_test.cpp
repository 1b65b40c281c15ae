// The program started for a user who signed in before: the keyring unlocked
// with the session, the sign-in in the credential store. It opens on the
// home shell, and the keyboard alone reaches the account page and back.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/signed_in_user.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"

namespace {

using runner::testing::HostProgram;
using runner::testing::SignedInUser;
using runner::testing::distinctColours;
using runner::testing::samePicture;
using runner::testing::startBuiltProgram;
using runner::testing::XDisplay;
using runner::testing::XPointer;
using runner::testing::waitUntil;

const std::string kTitle = "Ovelin Dareduziv";
constexpr int kTab = 9;
constexpr int kEnter = 13;
// Parts of the 1280 x 720 window: the top bar, its avatar at the right end,
// and the page between the bar and the dictation panel.
const QRect kTopBar(0, 0, 1280, 56);
const QRect kAvatar(1200, 0, 80, 56);
// The page leaves out the scroll bar, which fades after a scroll.
const QRect kContent(0, 56, 1260, 592);
// The startup screen shows one line of text (about 130 colours); the home
// page's cards and chips show several hundred.
constexpr int kDrawnPageColours = 250;
// A scroll animation is over well within this.
constexpr qint64 kRestMs = 1500;
// The account page header's Back.
const QRect kBack(128, 60, 80, 40);

class StoredLoginOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_EQ(user_.problem(), "");
  }

  std::unique_ptr<HostProgram> start() { return startBuiltProgram(user_.environment()); }

  // The page's pixels once they stop changing (a scroll has come to rest);
  // a null image at the deadline. A wheel turn scrolls in an animation that
  // runs on the clock, and a slow machine draws few of its frames, far
  // apart: the same picture in several grabs in a row is not yet rest, the
  // same picture for longer than the animation lasts is.
  QImage settledContent(std::uint32_t window) {
    QImage last;
    int same = 0;
    QElapsedTimer unchanged;
    unchanged.start();
    const bool settled = waitUntil([&] {
      QImage now = display_.grab(window).copy(kContent);
      if (now.isNull() || !samePicture(now, last)) {
        same = 0;
        unchanged.restart();
      } else {
        ++same;
      }
      last = std::move(now);
      return same >= 5 && unchanged.elapsed() >= kRestMs;
    });
    return settled ? last : QImage();
  }

  XDisplay display_;
  XPointer pointer_;
  SignedInUser user_;
  uiruntime::XTestKeyPressSimulator keys_;
};

TEST_F(StoredLoginOnX, OpensOnTheHomeShellAndTheKeysReachTheAccountPageAndBack) {
  auto host = start();
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  EXPECT_FALSE(host->out().contains("Redirecting to login")) << host->out().toStdString();
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(waitUntil([&] {
    window = display_.findWindow(kTitle);
    return window && display_.isViewable(*window);
  })) << host->err().toStdString();
  ASSERT_TRUE(waitUntil([&] { return display_.inputFocus() == *window; }));

  // The home shell's top bar is drawn (the loading screen has none).
  QImage home;
  ASSERT_TRUE(waitUntil([&] {
    home = display_.grab(*window);
    return !home.isNull() && distinctColours(home.copy(kTopBar)) > 8;
  })) << "no home shell drawn";
  // While the engine starts a startup screen covers the page; a picture of
  // it would settle before the page is laid out, and the page would move
  // under the later pictures.
  ASSERT_TRUE(waitUntil([&] { return distinctColours(display_.grab(*window).copy(kContent)) > kDrawnPageColours; }))
      << "the home page was not drawn";
  const QImage homeContent = settledContent(*window);
  ASSERT_FALSE(homeContent.isNull()) << "the home page never came to rest";
  home = display_.grab(*window);
  ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
  EXPECT_TRUE(home.save(RUNNER_ARTIFACTS_DIR "/home_shell.png"));

  // The wheel in the page's margin scrolls the page.
  ASSERT_TRUE(pointer_.moveTo(*window, 40, 360));
  ASSERT_TRUE(pointer_.turnWheel(3));
  ASSERT_TRUE(waitUntil([&] { return !samePicture(display_.grab(*window).copy(kContent), homeContent); }))
      << "the page did not scroll";

  // The page holds the focus; Shift+Tab goes back from it to the control
  // before it, the top bar's avatar.
  ASSERT_TRUE(keys_.press({kTab, false, true}));
  ASSERT_TRUE(waitUntil([&] { return !samePicture(display_.grab(*window).copy(kAvatar), home.copy(kAvatar)); }))
      << "the avatar did not take the focus";
  const QImage scrolled = settledContent(*window);
  ASSERT_FALSE(scrolled.isNull()) << "the page never came to rest";

  // Enter on the avatar opens the account page: the page changes and the
  // avatar shows itself selected.
  const QImage focusedAvatar = display_.grab(*window).copy(kAvatar);
  ASSERT_TRUE(keys_.press({kEnter}));
  ASSERT_TRUE(waitUntil([&] {
    const QImage now = display_.grab(*window);
    return !samePicture(now.copy(kContent), scrolled) && !samePicture(now.copy(kAvatar), focusedAvatar);
  })) << "no account page";
  ASSERT_FALSE(settledContent(*window).isNull()) << "the account page never came to rest";
  const QImage accountPage = display_.grab(*window);
  EXPECT_TRUE(accountPage.save(RUNNER_ARTIFACTS_DIR "/account_page.png"));

  // Tab goes on into the page, to its header's Back, and Enter there
  // returns to the home page where it was scrolled to.
  ASSERT_TRUE(keys_.press({kTab}));
  ASSERT_TRUE(waitUntil([&] { return !samePicture(display_.grab(*window).copy(kBack), accountPage.copy(kBack)); }))
      << "Tab did not reach the page's Back";
  ASSERT_TRUE(keys_.press({kEnter}));
  const bool back = waitUntil([&] { return samePicture(display_.grab(*window).copy(kContent), scrolled); });
  EXPECT_TRUE(back) << "the home page came back elsewhere than it was left (left_home.png, returned_home.png)";
  if (!back) {
    scrolled.save(RUNNER_ARTIFACTS_DIR "/left_home.png");
    display_.grab(*window).copy(kContent).save(RUNNER_ARTIFACTS_DIR "/returned_home.png");
  }

  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->err().toStdString();
}

}  // namespace
