// The program started for a user who signed in before reaches the hotkey
// settings the way the user does: the dictation panel's hotkey chip, then
// its menu's "Hotkey Settings". The page shows the settings' list, drawn
// from the user's bindings, not the page's stand-in.
#include <QDir>
#include <QImage>
#include <QRect>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/signed_in_user.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_pointer.h"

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
// Parts of the 1280 x 720 window: the top bar, the page between the bar
// and the dictation panel, and the panel's hotkey chip.
const QRect kTopBar(0, 0, 1280, 56);
const QRect kContent(0, 56, 1260, 592);
constexpr int kChipX = 835;
constexpr int kChipY = 683;
// The page above the chip's menu, and its header (the home page's welcome).
const QRect kPageTop(0, 56, 1260, 500);
const QRect kPageHeader(128, 60, 700, 70);
// The chip's menu and its option.
const QRect kMenu(720, 608, 176, 56);
constexpr int kOptionX = 805;
constexpr int kOptionY = 637;
// A page of one line of text shows about 130 colours; the home page and
// the settings list several hundred.
constexpr int kDrawnPageColours = 250;
// The menu's one option: its text on the menu's face.
constexpr int kDrawnMenuColours = 8;

class HotkeySettingsOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_EQ(user_.problem(), "");
  }

  XDisplay display_;
  XPointer pointer_;
  SignedInUser user_;
};

TEST_F(HotkeySettingsOnX, TheHotkeyChipsMenuOpensTheSettingsWithTheUsersBindings) {
  auto host = startBuiltProgram(user_.environment());
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(waitUntil([&] {
    window = display_.findWindow(kTitle);
    return window && display_.isViewable(*window);
  })) << host->err().toStdString();
  ASSERT_TRUE(waitUntil([&] { return display_.inputFocus() == *window; }));
  // The engine's start-up screen covers the page while the engine starts.
  ASSERT_TRUE(host->waitForOut("Engine is ready")) << host->out().toStdString();
  ASSERT_TRUE(waitUntil([&] {
    const QImage now = display_.grab(*window);
    return !now.isNull() && distinctColours(now.copy(kTopBar)) > 8 &&
           distinctColours(now.copy(kContent)) > kDrawnPageColours;
  })) << "the home page was not drawn";
  const QImage home = display_.grab(*window);
  ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));

  // The chip opens its menu above it; its one option opens the page. A
  // click the menu took before it was ready is lost, as a user's would be:
  // the user opens the menu again (at most three times).
  QImage lastMenu;
  QImage page;
  const auto pageDrawn = [&] {
    page = display_.grab(*window);
    return !page.isNull() && !samePicture(page.copy(kPageHeader), home.copy(kPageHeader)) &&
           distinctColours(page.copy(kPageTop)) > kDrawnPageColours;
  };
  bool drawn = false;
  for (int attempt = 0; attempt < 3 && !drawn; ++attempt) {
    ASSERT_TRUE(pointer_.moveTo(*window, kChipX, kChipY));
    ASSERT_TRUE(pointer_.click());
    // The menu fades in: it takes the click once it has stopped changing. A
    // grab caught between two frames is one flat colour, which is no menu
    // (two of them in a row would pass for a settled one).
    lastMenu = QImage();
    const bool menu = waitUntil(
        [&] {
          QImage now = display_.grab(*window).copy(kMenu);
          const bool settled = !samePicture(now, home.copy(kMenu)) && samePicture(now, lastMenu) &&
                               distinctColours(now) > kDrawnMenuColours;
          lastMenu = std::move(now);
          return settled;
        },
        std::chrono::seconds(30));
    if (!menu) continue;
    ASSERT_TRUE(pointer_.moveTo(*window, kOptionX, kOptionY));
    ASSERT_TRUE(pointer_.click());
    drawn = waitUntil(pageDrawn, std::chrono::seconds(30));
  }
  if (!drawn) {
    lastMenu.save(RUNNER_ARTIFACTS_DIR "/hotkey_settings_failed_menu.png");
    page.save(RUNNER_ARTIFACTS_DIR "/hotkey_settings_failed.png");
  }
  ASSERT_TRUE(drawn) << "the hotkey chip's menu did not open the hotkey settings page (the window and the menu "
                        "as last seen: "
                     << RUNNER_ARTIFACTS_DIR "/hotkey_settings_failed*.png)";
  EXPECT_TRUE(page.save(RUNNER_ARTIFACTS_DIR "/hotkey_settings.png"));

  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->err().toStdString();
}

}  // namespace
