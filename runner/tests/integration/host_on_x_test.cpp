// The desktop program as a user runs it: from its build, finding its engine
// there, on an X display (Xvfb) inside a D-Bus session, each start in its own
// runtime, state, data, configuration, cache and temporary folders.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QSet>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"

namespace {

using runner::testing::HostProgram;
using runner::testing::ProcessIdentity;
using runner::testing::TestDesktop;
using runner::testing::UserFolders;
using runner::testing::XDisplay;
using runner::testing::startBuiltProgram;
using runner::testing::waitUntil;
using runner::testing::waitUntilGone;

const std::string kTitle = "Ovelin Dareduziv";

class HostOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_TRUE(folders_.valid());
  }

  std::unique_ptr<HostProgram> start(const QStringList& arguments = {}) {
    return startBuiltProgram(folders_.environment(), arguments);
  }

  std::optional<std::uint32_t> waitForViewableWindow() {
    std::optional<std::uint32_t> window;
    waitUntil([&] {
      window = display_.findWindow(kTitle);
      return window && display_.isViewable(*window);
    });
    return window && display_.isViewable(*window) ? window : std::nullopt;
  }

  XDisplay display_;
  UserFolders folders_;
};

TEST_F(HostOnX, ShowsItsWindowAndEndsWithStatusZeroOnSigterm) {
  auto host = start();
  const auto window = waitForViewableWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  EXPECT_EQ(display_.size(*window), std::make_pair(1280, 720));
  ASSERT_TRUE(host->waitForErr("[OnCreate] First frame ready, shown=1 activated=1")) << host->err().toStdString();
  EXPECT_TRUE(host->out().contains("[Main] === Boot diagnostics started ===")) << host->out().toStdString();
  EXPECT_TRUE(host->out().contains("[Main] Running as main app \u2013 showing splash"));

  // The splash is on screen: the picture has the window's size and more
  // than the background's colour.
  QImage shot;
  ASSERT_TRUE(waitUntil([&] {
    shot = display_.grab(*window);
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4) {
      for (int x = 0; x < shot.width(); x += 4) colours.insert(shot.pixel(x, y));
    }
    return colours.size() > 1;
  })) << "the window shows a single colour";
  EXPECT_EQ(shot.size(), QSize(1280, 720));
  ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
  EXPECT_TRUE(shot.save(RUNNER_ARTIFACTS_DIR "/main_window.png"));

  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->err().toStdString();
  EXPECT_TRUE(host->err().contains("[Shutdown] Main window teardown complete"));
}

TEST_F(HostOnX, ASecondStartShowsAndActivatesTheFirstAndLeavesWithStatusZero) {
  auto first = start({"--background"});
  ASSERT_TRUE(first->waitForErr("[OnCreate] First frame ready, shown=0 activated=0")) << first->err().toStdString();
  const auto hidden = display_.findWindow(kTitle);
  EXPECT_FALSE(hidden && display_.isViewable(*hidden));

  auto second = start();
  EXPECT_EQ(second->exitCode(), 0) << second->err().toStdString();
  EXPECT_FALSE(second->err().contains("[SingleInstance]")) << second->err().toStdString();
  EXPECT_FALSE(second->out().contains("[Main]")) << "the second start ran the module";

  const auto window = waitForViewableWindow();
  ASSERT_TRUE(window) << first->err().toStdString();
  EXPECT_TRUE(waitUntil([&] { return display_.inputFocus() == *window; }));

  display_.requestClose(*window);
  EXPECT_EQ(first->exitCode(), 0) << first->err().toStdString();
}

TEST_F(HostOnX, AStartAfterAKilledInstanceTakesItsPlace) {
  auto killed = start();
  ASSERT_TRUE(killed->waitForErr("[OnCreate] First frame ready")) << killed->err().toStdString();
  ASSERT_TRUE(killed->waitForOut("Engine is ready")) << killed->out().toStdString();
  const std::vector<ProcessIdentity> orphans = killed->descendants();
  killed->signal(SIGKILL);
  EXPECT_EQ(killed->exitCode(), std::nullopt);
  // Its engine sees its parent gone and leaves too.
  EXPECT_TRUE(waitUntilGone(orphans));

  auto next = start();
  ASSERT_TRUE(next->waitForErr("[OnCreate] First frame ready, shown=1")) << next->err().toStdString();
  EXPECT_TRUE(next->err().contains("[SingleInstance] Removed the stale activation socket")) << next->err().toStdString();
  const auto window = waitForViewableWindow();
  ASSERT_TRUE(window);
  display_.requestClose(*window);
  EXPECT_EQ(next->exitCode(), 0) << next->err().toStdString();
}

TEST_F(HostOnX, AMissingModuleOrEntryPointEndsWithStatusOneNamingIt) {
  // The program copied where no module lies beside it.
  const QString bare = folders_.path("bare/ovelin_dareduziv");
  ASSERT_TRUE(QDir().mkpath(folders_.path("bare")));
  ASSERT_TRUE(QFile::copy(RUNNER_PROGRAM, bare));
  const auto startBare = [&] {
    return std::make_unique<HostProgram>(bare, QStringList{}, folders_.environment(), folders_.path("tmp"));
  };
  auto missing = startBare();
  EXPECT_EQ(missing->exitCode(), 1) << missing->err().toStdString();
  EXPECT_TRUE(missing->err().contains(
      QFile::encodeName("[OnCreate] Cannot load the user-interface module " + folders_.path("bare/data/libapp.so"))))
      << missing->err().toStdString();

  // A module that has no entry point.
  ASSERT_TRUE(QDir().mkpath(folders_.path("bare/data")));
  ASSERT_TRUE(QFile::copy(RUNNER_NO_ENTRY_MODULE, folders_.path("bare/data/libapp.so")));
  auto no_entry = startBare();
  EXPECT_EQ(no_entry->exitCode(), 1) << no_entry->err().toStdString();
  EXPECT_TRUE(no_entry->err().contains("has no entry point app_main")) << no_entry->err().toStdString();

  // Neither left anything that blocks the next start.
  auto next = start({"--background"});
  EXPECT_TRUE(next->waitForErr("[OnCreate] First frame ready")) << next->err().toStdString();
  next->signal(SIGTERM);
  EXPECT_EQ(next->exitCode(), 0) << next->err().toStdString();
}

// Under a window manager the window's frame, title bar included, has its
// top-left corner where the program places the window, (10, 10), and the
// client area its size below the title bar.
TEST_F(HostOnX, ItsFrameStandsWhereTheWindowIsPlacedUnderAWindowManager) {
  const TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  auto host = start();
  const auto window = waitForViewableWindow();
  ASSERT_TRUE(window) << host->err().toStdString();
  std::vector<std::uint32_t> extents;
  ASSERT_TRUE(waitUntil([&] {
    extents = display_.frameExtents(*window);
    return !extents.empty() && extents[2] > 0;
  })) << "the window manager gave the window no frame";
  // The frame's place settles once the window manager has reparented it.
  std::optional<QRect> client;
  EXPECT_TRUE(waitUntil([&] {
    client = display_.screenRect(*window);
    return client && client->x() - static_cast<int>(extents[0]) == 10 &&
           client->y() - static_cast<int>(extents[2]) == 10;
  })) << "the client area is at " << (client ? client->x() : -1) << "," << (client ? client->y() : -1)
      << " under a frame of " << extents[0] << " left and " << extents[2] << " top";
  ASSERT_TRUE(client);
  EXPECT_EQ(client->size(), QSize(1280, 720));
  host->signal(SIGTERM);
  EXPECT_EQ(host->exitCode(), 0) << host->err().toStdString();
}

}  // namespace
