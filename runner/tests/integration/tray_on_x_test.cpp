// The program's tray icon on a desktop whose notification area is the
// test's own: the program installed in a folder of its own (the module and
// the tray icon the build drew, no engine), started on the X display inside
// the D-Bus session.
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/status_notifier_host.h"
#include "runner/tests/integration/x_display.h"

namespace {

using runner::testing::HostProgram;
using runner::testing::ProgramInstall;
using runner::testing::StatusNotifierHost;
using runner::testing::UserFolders;
using runner::testing::distinctColours;
using runner::testing::XDisplay;
using runner::testing::waitUntil;

const std::string kTitle = "Ovelin Dareduziv";

// Where each of `lines` first appears in `text`, in order; the first that is
// missing or out of order, when one is.
std::optional<std::string> firstOutOfOrder(const QByteArray& text, const std::vector<QByteArray>& lines) {
  qsizetype from = 0;
  for (const QByteArray& line : lines) {
    const qsizetype at = text.indexOf(line, from);
    if (at < 0) return line.toStdString();
    from = at + line.size();
  }
  return std::nullopt;
}

class TrayOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(folders_.valid());
    ASSERT_TRUE(install_.valid());
  }

  std::unique_ptr<HostProgram> start() { return install_.start(folders_.environment(), folders_.path("tmp")); }

  std::optional<std::uint32_t> waitForWindow(bool viewable) {
    std::optional<std::uint32_t> window;
    const bool found = waitUntil([&] {
      window = display_.findWindow(kTitle);
      return window && display_.isViewable(*window) == viewable;
    });
    return found ? window : std::nullopt;
  }

  // Opens the icon's menu and waits until it shows its entries; the picture
  // is kept. The menu is a popup that was not there before (the overlay's
  // window is one too).
  void openMenu(const QString& item) {
    const std::vector<std::uint32_t> before = display_.popups();
    ASSERT_TRUE(tray_.openMenu(item));
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
      for (const std::uint32_t popup : display_.popups()) {
        if (std::find(before.begin(), before.end(), popup) != before.end()) continue;
        shot = display_.grab(popup);
        if (!shot.isNull() && distinctColours(shot) > 2) return true;
      }
      return false;
    })) << "no menu opened";
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    EXPECT_TRUE(shot.save(RUNNER_ARTIFACTS_DIR "/tray_menu.png"));
  }

  XDisplay display_;
  UserFolders folders_;
  ProgramInstall install_{folders_.path("install")};
  StatusNotifierHost tray_;
};

TEST_F(TrayOnX, TheIconCarriesTheToolTipShowsTheHiddenWindowAndOpensItsMenu) {
  ASSERT_TRUE(tray_.start()) << "the watcher's name is taken";
  auto host = start();
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  EXPECT_EQ(firstOutOfOrder(host->out(), {"[Main] === Boot diagnostics started ===",
                                          "[Main] Running as main app \u2013 showing splash",
                                          "[Main] Initializing services\u2026", "[Main] initServiceLocator() completed",
                                          "[Main] AppExit installed", "[Main] AppShutdownHandler installed",
                                          "[Main] SystemTrayController installed",
                                          "[Main] InAppDareduzivBootstrap installed", "Main app launched"}),
            std::nullopt)
      << host->out().toStdString();
  // Nothing beside the program is an engine, and none was started.
  EXPECT_TRUE(host->waitForOut("Engine not found.")) << host->out().toStdString();

  ASSERT_TRUE(waitUntil([&] { return !tray_.registeredItems().isEmpty(); })) << host->out().toStdString();
  const QString item = tray_.registeredItems().front();
  EXPECT_EQ(tray_.toolTip(item), QString::fromStdString(kTitle));
  EXPECT_TRUE(host->out().contains("[Main] SystemTrayController installed")) << host->out().toStdString();
  // The icon the build drew, at the sizes panels ask for, is drawn.
  QImageReader icon(install_.folder() + "/data/skein_assets/assets/tray_icon.ico");
  std::vector<int> sizes;
  for (int n = 0; n < icon.imageCount() && icon.jumpToImage(n); ++n) {
    const QImage image = icon.read();
    sizes.push_back(image.width());
    EXPECT_GT(distinctColours(image), 2) << image.width();
  }
  for (int size : {16, 22, 24, 32, 48}) {
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size;
  }

  // Closing hides the window; the program lives on in the tray.
  auto window = waitForWindow(true);
  ASSERT_TRUE(window) << host->err().toStdString();
  display_.requestClose(*window);
  ASSERT_TRUE(waitForWindow(false)) << host->out().toStdString();
  EXPECT_TRUE(host->waitForOut("Close requested \u2014 hiding to tray")) << host->out().toStdString();
  EXPECT_TRUE(host->running());

  // A click on the icon shows and focuses it.
  ASSERT_TRUE(tray_.activate(item));
  window = waitForWindow(true);
  ASSERT_TRUE(window) << host->out().toStdString() << host->err().toStdString();
  EXPECT_TRUE(waitUntil([&] { return display_.inputFocus() == *window; }));

  // A right click opens the menu; the session ending ends the program.
  openMenu(item);
  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->out().toStdString() << host->err().toStdString();
  EXPECT_TRUE(host->err().contains("[Shutdown] Main window teardown complete")) << host->err().toStdString();
}

// A panel that draws the item's menu itself: it reads the menu the program
// publishes and sends the chosen entry back, which runs the menu's own
// action.
TEST_F(TrayOnX, QuitFromTheIconsMenuRunsTheQuitStepsAndEndsWithStatusZero) {
  ASSERT_TRUE(tray_.start()) << "the watcher's name is taken";
  auto host = start();
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  ASSERT_TRUE(waitUntil([&] { return !tray_.registeredItems().isEmpty(); })) << host->out().toStdString();
  const QString item = tray_.registeredItems().front();

  std::optional<std::vector<StatusNotifierHost::MenuEntry>> menu;
  ASSERT_TRUE(waitUntil([&] {
    menu = tray_.publishedMenu(item);
    return menu && menu->size() == 2;
  })) << "no menu of two entries published";
  EXPECT_EQ((*menu)[0].label, "Open Ovelin Dareduziv");
  ASSERT_EQ((*menu)[1].label, "Quit Ovelin Dareduziv");
  ASSERT_TRUE(tray_.clickPublishedEntry(item, (*menu)[1].id));

  EXPECT_EQ(host->exitCode(), 0) << host->out().toStdString() << host->err().toStdString();
  EXPECT_EQ(firstOutOfOrder(host->out(), {"Main app launched", "Quit requested \u2014 closing for shutdown",
                                          "App quit \u2014 shutting down application services"}),
            std::nullopt)
      << host->out().toStdString();
  EXPECT_EQ(host->out().count("App quit \u2014 shutting down application services"), 1) << host->out().toStdString();
  EXPECT_FALSE(host->out().contains("during app quit")) << host->out().toStdString();
  EXPECT_FALSE(host->out().contains("Ending the process by force")) << host->out().toStdString();
  EXPECT_EQ(firstOutOfOrder(host->err(), {"[SingleInstance] This instance is quitting; a second start waits for its end",
                                          "[Shutdown] Main window teardown complete"}),
            std::nullopt)
      << host->err().toStdString();
}

// A panel started after the program: its notification area comes up
// while the program runs, the icon registers with it, and closing the
// window then hides it to the tray instead of quitting.
TEST_F(TrayOnX, ANotificationAreaStartedAfterTheProgramGetsTheIconAndTheCloseThenHides) {
  auto host = start();
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  ASSERT_TRUE(host->out().contains("[Main] SystemTrayController install FAILED")) << host->out().toStdString();

  ASSERT_TRUE(tray_.start()) << "the watcher's name is taken";
  ASSERT_TRUE(waitUntil([&] { return !tray_.registeredItems().isEmpty(); })) << host->out().toStdString();
  const QString item = tray_.registeredItems().front();
  EXPECT_EQ(tray_.toolTip(item), QString::fromStdString(kTitle));
  EXPECT_TRUE(host->waitForOut("Notification area came up \u2014 tray icon installed")) << host->out().toStdString();

  auto window = waitForWindow(true);
  ASSERT_TRUE(window) << host->err().toStdString();
  display_.requestClose(*window);
  ASSERT_TRUE(waitForWindow(false)) << host->out().toStdString();
  EXPECT_TRUE(host->waitForOut("Close requested \u2014 hiding to tray")) << host->out().toStdString();
  EXPECT_TRUE(host->running());
  ASSERT_TRUE(tray_.activate(item));
  EXPECT_TRUE(waitForWindow(true)) << host->out().toStdString();

  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->out().toStdString() << host->err().toStdString();
}

TEST_F(TrayOnX, WithoutANotificationAreaTheCloseButtonQuitsOnce) {
  auto host = start();
  ASSERT_TRUE(host->waitForOut("Main app launched")) << host->out().toStdString();
  EXPECT_TRUE(host->out().contains(
      "[Main] SystemTrayController install FAILED: Could not show the tray icon: the desktop has no notification area"))
      << host->out().toStdString();
  // No login is stored: the router sends the window to the sign-in page.
  EXPECT_TRUE(host->out().contains("[Router]\n   Redirecting to login - auth required")) << host->out().toStdString();

  const auto window = waitForWindow(true);
  ASSERT_TRUE(window) << host->err().toStdString();
  display_.requestClose(*window);
  EXPECT_EQ(host->exitCode(), 0) << host->out().toStdString() << host->err().toStdString();
  EXPECT_EQ(firstOutOfOrder(host->out(), {"Main app launched",
                                          "Close requested with no tray icon to restore from \u2014 quitting instead",
                                          "Quit requested \u2014 closing for shutdown",
                                          "App quit \u2014 shutting down application services"}),
            std::nullopt)
      << host->out().toStdString();
  EXPECT_FALSE(host->out().contains("during app quit")) << host->out().toStdString();
  EXPECT_EQ(host->out().count("App quit \u2014 shutting down application services"), 1) << host->out().toStdString();
  EXPECT_TRUE(host->err().contains("[Shutdown] Main window teardown complete")) << host->err().toStdString();
  EXPECT_TRUE(host->err().contains("[SingleInstance] This instance is quitting")) << host->err().toStdString();
}

}  // namespace
