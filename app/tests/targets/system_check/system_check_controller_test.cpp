/*
 * Drives the real config notifier and controller over scripted seams and checks the run's phases,
 * verdicts, reports and page watch. A test scripts results, gates or failures on `seams`, changes
 * the choices through `config`, starts a step on `controller`, and then reads `state()` and the
 * calls the seams kept. Steps are coroutines, so they need the event loop to finish, while the
 * watch's pauses run on the fake clock and end only when a test advances it. Tests that open the
 * page close it again and advance the clock, so that the watch can end.
 */
#include "app/targets/system_check/system_check_controller.h"

#include <array>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/targets/system_check/scripted_system_check_seams.h"
#include "base/json.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using S = DiagnosticCheckStatus;
using G = DiagnosticCheckGroup;
using P = DiagnosticProfile;

struct ControllerRig : SystemCheckWorld {
  // Starts one step and pumps events until its continuation has run. A fatal assertion leaves only
  // this function, so after a timeout the calling test still goes on to its own checks.
  void run(QCoro::Task<> task) {
    bool done = false;
    auto watcher = task.then([&] { done = true; });
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return done; }));
  }
  const DiagnosticRunState& state() const { return controller.state(); }
};

TEST(SystemCheckControllerTest, TheProfileIsInferredFromTheBridges) {
  struct Case {
    bool pipe, citrixConnected, bridge, focused;
    DiagnosticProfile profile;
  };
  // The remote half and the MEDITECH half are inferred separately: the pipe or a Citrix connection
  // gives the first, the bridge or a focused control the second. The last row has
  // `citrixConnected` and `focused` set without pipe or bridge, and still yields `citrixMeditech`.
  for (const Case& c :
       {Case{false, false, false, false, P::local}, Case{false, false, true, false, P::localMeditech},
        Case{true, false, false, false, P::citrix}, Case{false, true, false, true, P::citrixMeditech}}) {
    const DiagnosticRunConfig config = SystemCheckConfigNotifier::configFromSignals(
        DiagnosticAvailabilitySignals({.citrixPipeAvailable = c.pipe,
                                       .citrixConnected = c.citrixConnected,
                                       .meditechBridgeConnected = c.bridge,
                                       .meditechControlFocused = c.focused}));
    EXPECT_EQ(config->selectedProfile, c.profile);
    EXPECT_EQ(config->detectedProfile, c.profile);
    // Inference picks a profile but no further groups: a fresh config holds the connection group
    // alone, which is why the tests below call `selectFullCheck` when they want more.
    EXPECT_EQ(std::vector<G>(config->enabledGroups.begin(), config->enabledGroups.end()),
              std::vector<G>{G::connection});
  }
  ControllerRig rig;
  rig.seams.availability =
      DiagnosticAvailabilitySignals({.citrixPipeAvailable = true, .meditechBridgeConnected = true});
  rig.run(rig.config.seedProfile());
  EXPECT_EQ(rig.config.state()->selectedProfile, P::citrixMeditech);
  // A choice the user made stays; only the detected profile follows.
  rig.config.selectProfile(P::local);
  // The bridge signal is gone and the pipe remains, so detection moves from `citrixMeditech` to
  // `citrix` while the selection stays at `local`.
  rig.seams.availability = DiagnosticAvailabilitySignals({.citrixPipeAvailable = true});
  rig.run(rig.config.seedProfile());
  EXPECT_EQ(rig.config.state()->selectedProfile, P::local);
  EXPECT_EQ(rig.config.state()->detectedProfile, P::citrix);
}

TEST(SystemCheckControllerTest, TheConnectionStepEndsByItsGroupsAndItsFailures) {
  struct Case {
    const char* name;
    bool full;
    std::optional<DiagnosticCheckResult> failure;
    DiagnosticRunPhase phase;
    DiagnosticVerdict verdict;
    std::size_t reports;
  };
  const DiagnosticCheckResult offline({.id = U"network_connected",
                                       .group = G::connection,
                                       .status = S::fail,
                                       .detailCode = Text(U"network_disconnected")});
  const DiagnosticCheckResult optional(
      {.id = U"update_status", .group = G::connection, .status = S::fail, .detailCode = Text(U"update_available")});
  // A run is reported once, when it is complete. A full check that can go on to the field step has
  // a report in its state but sends none yet, hence 0 reports at `awaitingFocus`. Being offline
  // ends the full check at once as `notReady`, whereas a failed `update_status` doesn't hold it
  // back.
  const std::array cases{
      Case{"connection only", false, std::nullopt, DiagnosticRunPhase::complete, DiagnosticVerdict::ready, 1},
      Case{"full check, passed", true, std::nullopt, DiagnosticRunPhase::awaitingFocus, DiagnosticVerdict::incomplete,
           0},
      Case{"full check, optional update", true, optional, DiagnosticRunPhase::awaitingFocus,
           DiagnosticVerdict::incomplete, 0},
      Case{"full check, offline", true, offline, DiagnosticRunPhase::complete, DiagnosticVerdict::notReady, 1},
  };
  for (const Case& c : cases) {
    ControllerRig rig;
    if (c.full) rig.config.selectFullCheck();
    // Results are keyed by the check's id, and ids without an entry pass, so each case differs
    // from a clean run in one check at most.
    if (c.failure) rig.seams.results.emplace(toUtf8((*c.failure)->id), *c.failure);
    rig.run(rig.controller.runConnectionCheck());
    EXPECT_EQ(rig.state()->phase, c.phase) << c.name;
    ASSERT_TRUE(rig.state()->report) << c.name;
    EXPECT_EQ((*rig.state()->report)->verdict, c.verdict) << c.name;
    EXPECT_EQ(rig.seams.reports.size(), c.reports) << c.name;
    // The local profile's connection checks only.
    EXPECT_EQ(rig.seams.ran,
              (std::vector<std::string>{"network_connected", "engine_connectable", "vestrel_ws", "update_status",
                                        "app_health", "logging_probe", "local_channel"}))
        << c.name;
    EXPECT_EQ(rig.seams.calls.front(), "switchLocal") << c.name;
  }
}

TEST(SystemCheckControllerTest, OneStepAtATimeAndNothingOnceThePageIsLeft) {
  ControllerRig rig;
  ManualGate gate;
  rig.seams.gates["engine_connectable"] = &gate;
  bool first = false;
  bool second = false;
  auto running = rig.controller.runConnectionCheck().then([&] { first = true; });
  // The connection step must be held inside a check before the second step is asked for; otherwise
  // the two wouldn't overlap.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return gate.waiting(); }));
  auto again = rig.controller.runFieldCheck().then([&] { second = true; });
  uiruntime::testing::drainEvents();
  // The second call neither returns at once nor starts its own step: it is still pending here and
  // ends together with the first.
  EXPECT_FALSE(second);
  EXPECT_EQ(rig.state()->activeCheckId, std::optional<Text>(U"engine_connectable"));
  // The user leaves the page: the step ends without a write or a report.
  rig.seams.open = false;
  gate.open();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return first && second; }));
  // The phase is the one set when the step began, because the controller stops writing state once
  // `pageOpen` turns false.
  EXPECT_EQ(rig.state()->phase, DiagnosticRunPhase::checkingConnection);
  EXPECT_TRUE(rig.seams.reports.empty());
  // The awaited work itself is not cancelled.
  EXPECT_EQ(rig.seams.ran.size(), 7u);
  EXPECT_FALSE(rig.controller.stepInFlight());
}

TEST(SystemCheckControllerTest, TheFieldStepsPreconditionsSayWhatIsMissing) {
  ControllerRig rig;
  rig.config.selectFullCheck();
  // The connection group is enabled but hasn't been run, so the field step stops with a message
  // before it looks for a window.
  rig.run(rig.controller.runFieldCheck());
  EXPECT_EQ(
      rig.state()->errorMessage,
      std::optional<Text>(U"Run \u201cCheck setup\u201d first, or turn off Setup & connection in the list above."));
  rig.run(rig.controller.runConnectionCheck());
  // With the setup step done, the next thing needed is the window to type into; failing to restore
  // it leaves the phase at `awaitingFocus`, so the user can try again.
  rig.seams.restored = false;
  rig.run(rig.controller.runFieldCheck());
  EXPECT_EQ(rig.state()->errorMessage,
            std::optional<Text>(U"We don\u2019t have a note field to test yet. Click into Notepad or your EHR note "
                                U"once, then try again."));
  EXPECT_EQ(rig.state()->phase, DiagnosticRunPhase::awaitingFocus);
}

TEST(SystemCheckControllerTest, TheFieldStepFinishesTheRunsReport) {
  ControllerRig rig;
  rig.config.selectFullCheck();
  rig.run(rig.controller.runConnectionCheck());
  rig.seams.results.emplace(
      "surface_classify",
      DiagnosticCheckResult({.id = U"surface_classify",
                             .group = G::inject,
                             .status = S::pass,
                             .metrics = JsonMap(base::Json::parse(R"({"exe":"gedit","text_length":3})"))}));
  // The clean-up after the field checks hands back this result, which the controller adds to the
  // report as a row of its own.
  rig.seams.left = DiagnosticCheckResult(
      {.id = U"test_text_left", .group = G::inject, .status = S::fail, .detailCode = Text(U"test_text_left")});
  rig.run(rig.controller.runFieldCheck());
  EXPECT_EQ(rig.state()->phase, DiagnosticRunPhase::complete);
  // The connection step sent nothing, so this single report covers both steps.
  ASSERT_EQ(rig.seams.reports.size(), 1u);
  const DiagnosticReport& report = rig.seams.reports[0];
  EXPECT_EQ(report->runId, U"0123456789abcdef");
  // Seven connection checks, six field checks and the row for text left behind make 14; that row
  // comes last.
  EXPECT_EQ(report->checks.size(), 7u + 6u + 1u);
  EXPECT_EQ(report->checks[report->checks.size() - 1]->id, U"test_text_left");
  // The failed clean-up row lowers the verdict to ready with gaps, not to `notReady`.
  EXPECT_EQ(report->verdict, DiagnosticVerdict::readyWithGaps);
  ASSERT_TRUE(report->surface);
  EXPECT_EQ((*report->surface)->exeBasename, U"gedit");
}

TEST(SystemCheckControllerTest, AForcedMeditechTargetIsReleasedAfterAFailingStep) {
  ControllerRig rig;
  rig.config.selectProfile(P::localMeditech);
  // With the connection group off, the field step no longer asks for a setup run first, so it can
  // be started directly.
  rig.config.toggleGroup(G::connection, false);
  rig.config.toggleGroup(G::inject, true);
  rig.seams.focus = nullptr;
  rig.controller.onPageOpen(true);
  ASSERT_TRUE(rig.seams.focus);
  rig.seams.focus(MeditechFocusEvent({.focused = true, .controlId = Text(U"ctl-1")}));
  EXPECT_TRUE(rig.state()->meditechControlDetected);
  // The seams throw once this check is reached, which is after the override has been taken; the
  // exception passes through `runFieldCheck` to its caller.
  rig.seams.throwAt = "inject_marker";
  bool threw = false;
  auto task = [&]() -> QCoro::Task<> {
    try {
      co_await rig.controller.runFieldCheck();
    } catch (const std::runtime_error&) {
      threw = true;
    }
  }();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return threw; }));
  const auto& calls = rig.seams.calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "override"), 1);
  // The release has to happen on the failing path too, or the target would stay forced after the
  // step; being last shows that nothing is called after it.
  EXPECT_EQ(calls.back(), "release");
  EXPECT_FALSE(rig.controller.stepInFlight());
  rig.controller.onPageOpen(false);
  // Closing the page runs the removers that `listenMeditechFocus` returned, and the seams' remover
  // clears `focus`.
  EXPECT_FALSE(rig.seams.focus);
  rig.seams.clock.advance(SystemCheckController::kWatchPause);  // the watch's pause ends, and with it the watch
}

TEST(SystemCheckControllerTest, MeditechFocusOnARemoteProfileMovesItToItsMeditechForm) {
  ControllerRig rig;
  rig.config.selectProfile(P::citrix);
  rig.run(rig.controller.runConnectionCheck());
  EXPECT_EQ(rig.state()->phase, DiagnosticRunPhase::complete);
  rig.controller.onPageOpen(true);
  // The run has already filled `calls`; clearing it makes the first entry below one that was made
  // after this point.
  rig.seams.calls.clear();
  rig.seams.focus(MeditechFocusEvent({.focused = true, .controlId = Text(U"c")}));
  EXPECT_EQ(rig.config.state()->selectedProfile, P::citrixMeditech);
  // The finished run was for the `citrix` profile, so changing the profile takes the phase from
  // `complete` back to `idle`.
  EXPECT_EQ(rig.state()->phase, DiagnosticRunPhase::idle);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !rig.seams.calls.empty(); }));
  EXPECT_EQ(rig.seams.calls.front(), "refreshRemote");
  rig.controller.onPageOpen(false);
  rig.seams.clock.advance(SystemCheckController::kWatchPause);  // the watch's pause ends, and with it the watch
}

TEST(SystemCheckControllerTest, TheWatchRemembersTheNoteFieldButNeverTheAppsOwnWindow) {
  ControllerRig rig;
  rig.controller.onPageOpen(true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.state()->rememberedSurface.has_value(); }));
  EXPECT_EQ((*rig.state()->rememberedSurface)->exeBasename, U"gedit");
  EXPECT_TRUE(rig.state()->hasSavedExternalFocus);
  rig.seams.surface =
      DiagnosticFieldSurfaceSnapshot({.hasFocusedField = true, .exeBasename = U"ovelin_dareduziv", .textLength = 9});
  rig.seams.clock.advance(SystemCheckController::kSurfaceReadGap + SystemCheckController::kWatchPause);
  // Waiting for length 9 proves that the second read took place; without it the name check below
  // could pass on the first snapshot. The new text length is taken over while the remembered
  // program name stays `gedit`.
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return (*rig.state()->rememberedSurface)->textLength == std::optional<std::int64_t>(9); }));
  EXPECT_EQ((*rig.state()->rememberedSurface)->exeBasename, U"gedit");
  rig.controller.onPageOpen(false);
  EXPECT_FALSE(rig.controller.watching());
  rig.seams.clock.advance(SystemCheckController::kWatchPause);
}

// The page left and opened again while the first watch still pauses: the
// new opening hears MEDITECH focus and its watch reads the field; the old
// watch ends when it wakes.
TEST(SystemCheckControllerTest, APageOpenedAgainDuringTheWatchsPauseIsWatched) {
  ControllerRig rig;
  rig.controller.onPageOpen(true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.state()->rememberedSurface.has_value(); }));
  // The clock isn't advanced between closing and opening, so the first watch is still in its pause
  // when the second opening starts.
  rig.controller.onPageOpen(false);
  rig.controller.onPageOpen(true);
  ASSERT_TRUE(rig.seams.focus) << "the MEDITECH focus is not heard";
  EXPECT_TRUE(rig.controller.watching());
  // The earlier snapshot had no text length, so a remembered 12 can only come from a read made
  // after this line.
  rig.seams.surface =
      DiagnosticFieldSurfaceSnapshot({.hasFocusedField = true, .exeBasename = U"gedit", .textLength = 12});
  rig.seams.clock.advance(SystemCheckController::kSurfaceReadGap + SystemCheckController::kWatchPause);
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return (*rig.state()->rememberedSurface)->textLength == std::optional<std::int64_t>(12); }))
      << "nothing reads the field";
  rig.controller.onPageOpen(false);
  rig.seams.clock.advance(SystemCheckController::kWatchPause);
}

}  // namespace
}  // namespace app::test
