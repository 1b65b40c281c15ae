// The built program started as a user starts it: by its path in the build,
// from the root of the source tree (as the README says), for a user who
// signed in before, on the X display with Qt Quick's default renderer, with
// its real engine child. It runs, and a signal from the system ends it
// through its own quit: the engine is asked to shut down and leaves by
// itself, the journal says so, and nothing the program started is left.
#include <QFileInfo>
#include <QImage>
#include <QRect>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/signed_in_user.h"
#include "runner/tests/integration/x_display.h"

namespace {

using namespace std::chrono_literals;
using runner::testing::HostProgram;
using runner::testing::ProcessIdentity;
using runner::testing::SignedInUser;
using runner::testing::XDisplay;
using runner::testing::distinctColours;
using runner::testing::executableOf;
using runner::testing::startBuiltProgram;
using runner::testing::waitUntil;
using runner::testing::waitUntilGone;

const std::string kTitle = "Ovelin Dareduziv";
// The home shell's top bar (the loading screen has none).
const QRect kTopBar(0, 0, 1280, 56);

struct Ending {
  const char* name;
  int signal;
  // How long the user keeps the program running once it is up.
  std::chrono::seconds running;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class UserStartOnX : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.connected()) << "no X display: run under xvfb-run";
    ASSERT_EQ(user_.problem(), "");
  }

  XDisplay display_;
  SignedInUser user_;
};

TEST_P(UserStartOnX, RunsSignedInWithItsEngineAndEndsThroughItsQuitOnASignal) {
  const Ending& ending = GetParam();
  auto host = startBuiltProgram(user_.environment());
  const auto log = [&] { return host->ending() + "\n" + host->out().toStdString() + host->err().toStdString(); };

  // Up: the engine of the build started and its link connected, the home
  // shell drawn in the window.
  ASSERT_TRUE(host->waitForOut("Engine is ready (WS reachable on port")) << log();
  ASSERT_TRUE(host->waitForOut("Connected to dictation engine")) << log();
  std::optional<std::uint32_t> window;
  ASSERT_TRUE(waitUntil([&] {
    window = display_.findWindow(kTitle);
    if (!window || !display_.isViewable(*window)) return false;
    const QImage shot = display_.grab(*window);
    return !shot.isNull() && distinctColours(shot.copy(kTopBar)) > 8;
  })) << "no home shell drawn\n" << log();
  EXPECT_FALSE(host->out().contains("Redirecting to login")) << log();

  // The user's session with it: the program stays up the whole time.
  EXPECT_FALSE(waitUntil([&] { return !host->running(); }, ending.running))
      << "the program ended while in use\n" << log();

  // What runs at the end of it: the build's engine among the program's
  // processes.
  const std::vector<ProcessIdentity> started = host->descendants();
  const QString engine = QFileInfo(RUNNER_ENGINE).canonicalFilePath();
  bool engineRuns = false;
  for (const ProcessIdentity& process : started) engineRuns = engineRuns || executableOf(process.pid) == engine;
  EXPECT_TRUE(engineRuns) << "the build's engine is not among the program's processes\n" << log();

  host->signal(ending.signal);
  EXPECT_EQ(host->exitCode(), 0);
  EXPECT_TRUE(waitUntilGone(started)) << "a process the program started outlived it";
  EXPECT_TRUE(host->out().contains("Sent engine.shutdown command"));
  EXPECT_TRUE(host->out().contains("Engine exited gracefully"));
  EXPECT_FALSE(host->out().contains("killing"));
  EXPECT_EQ(user_.engineJournalState().value_or("(none)").toStdString(), "stopped");
  if (HasFailure()) ADD_FAILURE() << "the program " << log();
}

INSTANTIATE_TEST_SUITE_P(Signals, UserStartOnX,
                         ::testing::Values(Ending{"Sigterm", SIGTERM, 20s}, Ending{"Sigint", SIGINT, 0s}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

}  // namespace
