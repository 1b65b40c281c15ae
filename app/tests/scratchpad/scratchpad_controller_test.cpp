// The scratchpad controller at a session's edges: the pad's text pushed to
// the overlay with its style runs, the stop, end of capture and cancel, the
// coalesced EHR-field opens, the re-show after a session and the open at a
// contextual edit's start, and the demo chart's note commands, on the fake
// clock.
#include "app/scratchpad/scratchpad_controller.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/scratchpad/fakes/scratchpad_rig.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::LogEntry;

class ScratchpadControllerTest : public test::ScratchpadRig {
 protected:
  void setPhase(ScratchpadPhase phase) {
    controller.updateState([phase](ScratchpadStateFields& next) { next.phase = phase; });
  }
  std::size_t count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
  bool called(const std::string& call) const { return count(call) > 0; }
  std::vector<std::string> lines(LogEntry::Level level) const {
    std::vector<std::string> out;
    for (const LogEntry& entry : logger.at(level)) out.push_back(entry.tag + ": " + entry.message);
    return out;
  }
};

TEST(PadFormatRunsTest, EachRunOfOneNonZeroStyleBecomesARun) {
  struct Case {
    std::vector<std::int32_t> styles;
    std::vector<PadFormatRun> runs;
  };
  const Case cases[] = {
      {{0, 0, 2, 2, 2, 0, 1}, {{2, 5, 2}, {6, 7, 1}}},
      {{}, {}},
      {{0, 0}, {}},
      {{3}, {{0, 1, 3}}},
      {{1, 1, 2}, {{0, 2, 1}, {2, 3, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(padFormatRuns(c.styles), c.runs);
}

TEST_F(ScratchpadControllerTest, APushSendsTheTextSelectionRevisionAndStyleRuns) {
  buffer.padText = U"abcdefg";
  buffer.selStart = 2;
  buffer.selEnd = 4;
  buffer.rev = 11;
  controller.setRichText(ScratchpadRichText(U"abcde", {0, 0, 2, 2, 2}));
  controller.pushPadText();
  ASSERT_EQ(overlay.transcripts.size(), 1u);
  const PadTranscript& sent = overlay.transcripts[0];
  EXPECT_EQ(toUtf8(sent.text), "abcdefg");
  EXPECT_EQ(sent.selectionStart, 2);
  EXPECT_EQ(sent.selectionEnd, 4);
  EXPECT_EQ(sent.revision, 11);
  // The record was carried over to the longer text and kept.
  EXPECT_EQ(sent.runs, (std::vector<PadFormatRun>{{2, 7, 2}}));
  EXPECT_EQ(controller.richText()->text(), U"abcdefg");

  controller.holdForFlow();
  controller.pushPadText();
  EXPECT_EQ(overlay.transcripts.size(), 1u);
}

TEST_F(ScratchpadControllerTest, AnOverlayPushThatFailsOrHangsIsLoggedAndNotAwaited) {
  overlay.failNextTranscript = true;
  controller.pushPadText();
  test::ManualGate hung;
  overlay.holdTranscript = &hung;
  controller.pushPadText();
  EXPECT_EQ(lines(LogEntry::Level::warning),
            std::vector<std::string>{"Scratchpad: Overlay update failed (push scratchpad text): overlay gone"});
  advance(4999ms);
  EXPECT_EQ(lines(LogEntry::Level::warning).size(), 1u);
  advance(1ms);
  EXPECT_EQ(lines(LogEntry::Level::warning).size(), 2u);
  hung.open();
}

TEST_F(ScratchpadControllerTest, AStopKeepsAnOpenPadAndRestartsItsFocusWatch) {
  for (const ScratchpadPhase phase :
       {ScratchpadPhase::idle, ScratchpadPhase::armed, ScratchpadPhase::open, ScratchpadPhase::flushing}) {
    SCOPED_TRACE(memberName(phase));
    calls.clear();
    logger.clear();
    buffer.padText = U"12345";
    controller.updateState([phase](ScratchpadStateFields& next) {
      next.phase = phase;
      next.enabled = true;
      next.capturing = true;
    });
    const bool open = controller.isOpenOrFlushing();
    controller.onSessionStopped();
    EXPECT_FALSE(controller.state()->capturing);
    EXPECT_TRUE(controller.state()->enabled);
    EXPECT_EQ(controller.state()->phase, phase);
    EXPECT_EQ(controller.focusWatchTimeoutPending(), open);
    EXPECT_EQ(lines(LogEntry::Level::info),
              open ? std::vector<std::string>{"Scratchpad: Session stopped with the scratchpad open (5 chars) \u2014 "
                                              "waiting for Transfer or Delete"}
                   : std::vector<std::string>{});
  }
}

TEST_F(ScratchpadControllerTest, TheEndOfCaptureReleasesTheHoldAndStopsWatchingAClosedPad) {
  for (const ScratchpadPhase phase : {ScratchpadPhase::idle, ScratchpadPhase::armed, ScratchpadPhase::open}) {
    SCOPED_TRACE(memberName(phase));
    controller.holdForFlow();
    controller.updateState([phase](ScratchpadStateFields& next) {
      next.phase = phase;
      next.enabled = true;
      next.capturing = true;
    });
    controller.watchFocus(true);
    calls.clear();
    controller.endSessionCapture();
    uiruntime::testing::drainEvents();
    EXPECT_FALSE(controller.held());
    EXPECT_FALSE(controller.state()->enabled);
    EXPECT_FALSE(controller.state()->capturing);
    // An armed pad that got nothing stands down.
    EXPECT_EQ(controller.state()->phase, phase == ScratchpadPhase::armed ? ScratchpadPhase::idle : phase);
    EXPECT_EQ(called("pad target off"), phase == ScratchpadPhase::armed);
    EXPECT_EQ(watcher.running(), phase == ScratchpadPhase::open);
  }
}

TEST_F(ScratchpadControllerTest, ACancelDiscardsThePadButKeepsWhereItWas) {
  struct Case {
    ScratchpadPhase phase;
    bool cleared;
    bool logged;
  };
  for (const Case c : {Case{ScratchpadPhase::idle, false, false}, Case{ScratchpadPhase::armed, true, false},
                       Case{ScratchpadPhase::open, true, true}, Case{ScratchpadPhase::flushing, true, true}}) {
    SCOPED_TRACE(memberName(c.phase));
    calls.clear();
    logger.clear();
    buffer.padText = U"kept text";
    controller.holdForFlow();
    controller.updateState([&c](ScratchpadStateFields& next) {
      next.phase = c.phase;
      next.enabled = true;
      next.capturing = true;
      next.anchor = U"anchor";
      next.lastError = U"paste failed";
      next.completedTransfers = 3;
    });

    controller.discardOnCancel();
    advance(1s);
    EXPECT_FALSE(controller.held());
    EXPECT_FALSE(controller.padPushesSuspended());
    EXPECT_FALSE(watcher.running());
    EXPECT_TRUE(called("transfer reset"));
    const ScratchpadState& state = controller.state();
    EXPECT_FALSE(state->enabled);
    EXPECT_FALSE(state->capturing);
    EXPECT_EQ(state->phase, ScratchpadPhase::idle);
    EXPECT_EQ(state->anchor, std::optional<Text>(U"anchor"));
    EXPECT_EQ(state->completedTransfers, 3);
    EXPECT_EQ(state->lastError.has_value(), !c.cleared);
    EXPECT_EQ(called("macro tracking abandoned cancelled"), c.cleared);
    EXPECT_EQ(called("pad target off"), c.cleared);
    EXPECT_EQ(called("buffer clear"), c.cleared);
    EXPECT_EQ(lines(LogEntry::Level::info),
              c.logged ? std::vector<std::string>{"Scratchpad: Scratchpad discarded \u2014 dictation cancelled"}
                       : std::vector<std::string>{});
  }
}

TEST_F(ScratchpadControllerTest, RequestsOfOneGenerationShareOneOpenAndAccumulateTheirFlags) {
  test::ManualGate opening;
  pad.holdOpen = &opening;
  auto first = controller.requestOpenOverEhrField(false, true);
  auto second = controller.requestOpenOverEhrField(true, false);
  EXPECT_EQ(count("open over field gen 0"), 1u);
  ASSERT_TRUE(controller.runningOpen().has_value());
  EXPECT_TRUE(controller.runningOpen()->flagA);
  EXPECT_TRUE(controller.runningOpen()->flagB);

  opening.open();
  EXPECT_TRUE(test::finishes(std::move(first)));
  EXPECT_TRUE(test::finishes(std::move(second)));
  EXPECT_FALSE(controller.runningOpen().has_value());
  EXPECT_EQ(calls, std::vector<std::string>{"open over field gen 0"});
}

TEST_F(ScratchpadControllerTest, ANewerGenerationWaitsForTheOlderOpenThenOpensAgain) {
  test::ManualGate older;
  pad.holdOpen = &older;
  auto first = controller.requestOpenOverEhrField();
  controller.resetTransferState();
  auto second = controller.requestOpenOverEhrField(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"open over field gen 0", "transfer reset"}));

  pad.holdOpen = nullptr;
  older.open();
  EXPECT_TRUE(test::finishes(std::move(first)));
  EXPECT_TRUE(test::finishes(std::move(second)));
  EXPECT_EQ(calls, (std::vector<std::string>{"open over field gen 0", "transfer reset", "open over field gen 1 forced"}));
}

TEST_F(ScratchpadControllerTest, ARequestWhoseGenerationPassedWhileItWaitedDoesNotOpen) {
  test::ManualGate older;
  pad.holdOpen = &older;
  auto first = controller.requestOpenOverEhrField();
  controller.resetTransferState();
  auto stale = controller.requestOpenOverEhrField();
  controller.resetTransferState();
  older.open();
  EXPECT_TRUE(test::finishes(std::move(stale)));
  EXPECT_EQ(calls, (std::vector<std::string>{"open over field gen 0", "transfer reset", "transfer reset"}));
  EXPECT_TRUE(test::finishes(std::move(first)));
}

TEST_F(ScratchpadControllerTest, AFailedOpenFailsEveryRequestSharingIt) {
  test::ManualGate opening;
  pad.holdOpen = &opening;
  pad.failNextOpen = true;
  int failed = 0;
  const auto request = [&]() -> QCoro::Task<> {
    try {
      co_await controller.requestOpenOverEhrField();
    } catch (const std::runtime_error&) {
      ++failed;
    }
  };
  auto first = request();
  auto second = request();
  opening.open();
  EXPECT_TRUE(test::finishes(std::move(first)));
  EXPECT_TRUE(test::finishes(std::move(second)));
  EXPECT_EQ(failed, 2);
  EXPECT_FALSE(controller.runningOpen().has_value());
}

TEST_F(ScratchpadControllerTest, AControllerGoneMidWaitTouchesNothingWhenItsWaitsEnd) {
  auto gone = std::make_unique<ScratchpadController>(
      ScratchpadControllerDeps{pad, buffer, overlay, automation, clock, detached, logger});
  test::ManualGate opening;
  pad.holdOpen = &opening;
  auto request = gone->requestOpenOverEhrField();
  gone->updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  auto resend = gone->resendPadToOverlay();
  test::ManualGate pushing;
  overlay.holdTranscript = &pushing;
  gone->pushPadText();
  gone.reset();
  calls.clear();

  opening.open();
  pushing.open();
  advance(6s);
  EXPECT_TRUE(test::finishes(std::move(request)));
  EXPECT_TRUE(test::finishes(std::move(resend)));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(logger.at(LogEntry::Level::warning).empty());
}

// Changes of the pad's text within one turn of the event loop reach the
// overlay as one push, and only while the pad is open or flushing; a push
// queued for a pad closed meanwhile sends nothing.
TEST_F(ScratchpadControllerTest, PadTextChangesInOneTurnMakeOnePushWhileThePadIsOpen) {
  for (const char32_t* piece : {U"x", U"y", U"z"}) buffer.replaceSelectedText(piece);
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(overlay.transcripts.empty()) << "an idle pad was pushed";

  setPhase(ScratchpadPhase::open);
  for (const char32_t* piece : {U"a", U"b", U"c"}) buffer.replaceSelectedText(piece);
  EXPECT_TRUE(overlay.transcripts.empty()) << "pushed before the turn ended";
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !overlay.transcripts.empty(); }));
  uiruntime::testing::drainEvents();
  ASSERT_EQ(overlay.transcripts.size(), 1u);
  EXPECT_EQ(toUtf8(overlay.transcripts[0].text), "xyzabc");

  buffer.replaceSelectedText(U"d");
  setPhase(ScratchpadPhase::idle);
  uiruntime::testing::drainEvents();
  EXPECT_EQ(overlay.transcripts.size(), 1u) << "the closed pad was pushed";
  setPhase(ScratchpadPhase::flushing);
  buffer.replaceSelectedText(U"e");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlay.transcripts.size() == 2u; })) << "no new push was queued";
  EXPECT_EQ(toUtf8(overlay.transcripts[1].text), "xyzabcde");
}

// A controller's teardown stops listening to the pad, stops the focus
// watch and ends the desktop program's destination tracking; a change of
// the pad after it pushes nothing.
TEST_F(ScratchpadControllerTest, TheTeardownStopsTheFocusWatchAndEndsTheDestinationTracking) {
  auto gone = std::make_unique<ScratchpadController>(ScratchpadControllerDeps{
      pad, buffer, overlay, automation, clock, detached, logger,
      {.focusWatcher = [this] { return &watcher; }},
      {.bridge = [this] { return &bridge; }}});
  gone->updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  watcher.start(
      false, [](const std::optional<FocusedSelectionInfo>&) { return false; },
      [](bool) -> QCoro::Task<> { co_return; }, [] { return true; });
  ASSERT_TRUE(watcher.running());
  const int before = channel.count("endScratchpadDestinationTracking");
  gone.reset();
  EXPECT_FALSE(watcher.running()) << "the focus watch outlived the controller";
  EXPECT_EQ(channel.count("endScratchpadDestinationTracking"), before + 1);
  buffer.replaceSelectedText(U"late");
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(overlay.transcripts.empty());
}

TEST_F(ScratchpadControllerTest, TheReshowOfAnIdlePadOnlyResumesPushes) {
  controller.holdForFlow();
  auto reshow = controller.reshowPadAfterSession();
  EXPECT_TRUE(test::finishes(std::move(reshow)));
  EXPECT_FALSE(controller.padPushesSuspended());
  EXPECT_TRUE(calls.empty());
}

TEST_F(ScratchpadControllerTest, TheReshowOfAnOpenPadSendsItThreeTimesForAnOverlayBeingRebuilt) {
  buffer.padText = U"pad";
  controller.updateState([](ScratchpadStateFields& next) {
    next.phase = ScratchpadPhase::open;
    next.capturing = true;
  });
  controller.holdForFlow();
  auto reshow = controller.reshowPadAfterSession();
  EXPECT_EQ(calls, (std::vector<std::string>{"overlay recording", "overlay processing off", "pad flow recording",
                                             "overlay pad pad"}));
  advance(99ms);
  EXPECT_EQ(count("overlay pad pad"), 1u);
  advance(1ms);
  EXPECT_EQ(count("overlay pad pad"), 2u);
  advance(249ms);
  EXPECT_EQ(count("overlay pad pad"), 2u);
  advance(1ms);
  EXPECT_EQ(count("overlay pad pad"), 3u);
  EXPECT_EQ(count("pad flow recording"), 3u);
  EXPECT_TRUE(test::finishes(std::move(reshow)));
}

TEST_F(ScratchpadControllerTest, TheResendStopsOnceThePadClosesOrPushesAreSuspended) {
  buffer.padText = U"pad";
  struct Case {
    const char* name;
    std::function<void(ScratchpadController&)> between;
  };
  const Case cases[] = {
      {"closed", [](ScratchpadController& c) {
         c.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::idle; });
       }},
      {"suspended", [](ScratchpadController& c) { c.holdForFlow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    setPhase(ScratchpadPhase::flushing);
    auto resend = controller.resendPadToOverlay();
    c.between(controller);
    advance(400ms);
    EXPECT_TRUE(test::finishes(std::move(resend)));
    EXPECT_EQ(calls, (std::vector<std::string>{"pad flow recording", "overlay pad pad"}));
    auto reshow = controller.reshowPadAfterSession();
    advance(400ms);
  }
}

TEST_F(ScratchpadControllerTest, TheStartOpensThePadOverTheFieldOnlyWithTheSetting) {
  auto off = controller.openOverEhrFieldForStart();
  EXPECT_TRUE(test::finishes(std::move(off)));
  EXPECT_TRUE(calls.empty());

  pad.ehrSetting = true;
  controller.holdForFlow();
  bool enabledWhileOpening = false;
  bool pushesWhileOpening = false;
  pad.duringOpen = [&] {
    enabledWhileOpening = controller.state()->enabled;
    pushesWhileOpening = !controller.padPushesSuspended();
  };
  auto on = controller.openOverEhrFieldForStart();
  EXPECT_TRUE(test::finishes(std::move(on)));
  EXPECT_EQ(calls, std::vector<std::string>{"open over field gen 0 forced"});
  EXPECT_TRUE(enabledWhileOpening);
  EXPECT_TRUE(pushesWhileOpening);
  EXPECT_FALSE(controller.state()->enabled);
  EXPECT_TRUE(controller.padPushesSuspended());
}

TEST_F(ScratchpadControllerTest, AtTheStartAPadOpenBeforeAndAfterIsSentAgain) {
  pad.ehrSetting = true;
  buffer.padText = U"notes";
  setPhase(ScratchpadPhase::open);
  auto start = controller.openOverEhrFieldForStart();
  advance(400ms);
  EXPECT_TRUE(test::finishes(std::move(start)));
  EXPECT_EQ(count("overlay pad notes"), 3u);

  // A pad that the open closed is not sent.
  calls.clear();
  pad.duringOpen = [this] { setPhase(ScratchpadPhase::idle); };
  auto closing = controller.openOverEhrFieldForStart();
  advance(400ms);
  EXPECT_TRUE(test::finishes(std::move(closing)));
  EXPECT_EQ(count("overlay pad notes"), 0u);
}

TEST_F(ScratchpadControllerTest, AFailedOpenAtTheStartPutsTheStateBackAndPassesTheErrorOn) {
  pad.ehrSetting = true;
  pad.failNextOpen = true;
  controller.updateState([](ScratchpadStateFields& next) { next.enabled = false; });
  controller.holdForFlow();
  bool threw = false;
  const auto starting = [&]() -> QCoro::Task<> {
    try {
      co_await controller.openOverEhrFieldForStart();
    } catch (const std::runtime_error&) {
      threw = true;
    }
  };
  auto start = starting();
  EXPECT_TRUE(test::finishes(std::move(start)));
  EXPECT_TRUE(threw);
  EXPECT_FALSE(controller.state()->enabled);
  EXPECT_TRUE(controller.padPushesSuspended());
}

TEST_F(ScratchpadControllerTest, EachChartCommandPressesItsKeys) {
  pad.demoOn = true;
  struct Case {
    ChartCommand command;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {ChartCommand::previousBox, {"key 9 shift"}},
      {ChartCommand::nextBox, {"key 9"}},
      {ChartCommand::goToAssessmentAndPlan, {"keys 9 x24", "key 35 ctrl"}},
      {ChartCommand::openNote, {"key 9", "key 13"}},
  };
  for (const Case& c : cases) {
    field.calls.clear();
    auto run = controller.runChartCommand(c.command);
    EXPECT_EQ(uiruntime::testing::awaitTask(std::move(run)), std::optional<bool>(true));
    EXPECT_EQ(field.calls, c.keys);
  }
  EXPECT_EQ(count("yield keyboard"), 4u);
  EXPECT_TRUE(lines(LogEntry::Level::warning).empty());
}

TEST_F(ScratchpadControllerTest, AChartCommandThatCannotMoveGivesFalse) {
  struct Case {
    const char* name;
    bool demo;
    bool mayNavigate;
    bool pressesFail;
    std::vector<std::string> keys;
    bool reported;
  };
  const Case cases[] = {
      {"demo off", false, true, false, {}, false},
      {"pad keeps the keyboard", true, false, false, {}, false},
      {"the batch fails", true, true, true, {"keys 9 x24"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    field.calls.clear();
    logger.clear();
    pad.demoOn = c.demo;
    pad.mayNavigate = c.mayNavigate;
    automation->writesFail = c.pressesFail;
    auto run = controller.runChartCommand(ChartCommand::goToAssessmentAndPlan);
    EXPECT_EQ(uiruntime::testing::awaitTask(std::move(run)), std::optional<bool>(false));
    EXPECT_EQ(field.calls, c.keys);
    EXPECT_EQ(called("yield keyboard"), c.demo);
    EXPECT_EQ(called("overlay warning Could not move in the chart"), c.reported);
    EXPECT_EQ(lines(LogEntry::Level::warning),
              c.reported ? std::vector<std::string>{"Scratchpad: Cerner demo chart navigation failed: Simulate key "
                                                    "press returned false"}
                         : std::vector<std::string>{});
  }
}

TEST_F(ScratchpadControllerTest, ACommitTypedIntoThePadReshowsItOpensItAndPushesIt) {
  buffer.padText = U"typed";
  setPhase(ScratchpadPhase::open);
  controller.holdForFlow();
  EXPECT_FALSE(controller.lastDictationAt().has_value());
  controller.afterPadCommit();
  EXPECT_TRUE(controller.lastDictationAt().has_value());
  EXPECT_FALSE(controller.padPushesSuspended());
  EXPECT_EQ(calls, (std::vector<std::string>{"overlay not recording", "overlay processing off", "pad flow recording",
                                             "overlay pad typed", "open with captured", "overlay pad typed"}));

  // Nothing in the pad: no open, only the push.
  calls.clear();
  advance(400ms);
  buffer.padText.clear();
  calls.clear();
  controller.afterPadCommit();
  EXPECT_EQ(calls, std::vector<std::string>{"overlay pad "});
}

TEST_F(ScratchpadControllerTest, OnlyAPadTextEndingWithTheTypedWordsHasThemReplaced) {
  struct Case {
    const char32_t* pad;
    const char32_t* ending;
    bool replaced;
    const char32_t* after;
  };
  for (const Case& c : {Case{U"Plan: rest start assistant", U"rest start assistant", true, U"Plan: rest"},
                        Case{U"rest start assistant", U"rest start assistant", true, U"rest"},
                        Case{U"Plan: rest start assistant, more", U"rest start assistant", false,
                             U"Plan: rest start assistant, more"},
                        Case{U"assistant", U"rest start assistant", false, U"assistant"}}) {
    SCOPED_TRACE(toUtf8(Text(c.pad)));
    buffer.padText = c.pad;
    buffer.select(0, 0);
    EXPECT_EQ(controller.replacePadEnding(Text(c.ending), U"rest"), c.replaced);
    EXPECT_EQ(buffer.padText, Text(c.after));
  }
}

TEST_F(ScratchpadControllerTest, APadEditReachesTheBufferOnlyWhileThePadIsOpenOrFlushing) {
  struct Row {
    ScratchpadPhase phase;
    bool applied;
  };
  const Row rows[] = {{ScratchpadPhase::idle, false},
                      {ScratchpadPhase::armed, false},
                      {ScratchpadPhase::open, true},
                      {ScratchpadPhase::flushing, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.phase));
    calls.clear();
    setPhase(row.phase);
    controller.updateState([](ScratchpadStateFields& next) { next.lastError = U"Transfer failed"; });
    controller.applyPadEdit(U"BP 120", 6, 6, 3, U"BP");
    EXPECT_EQ(called("buffer edit BP 120"), row.applied);
    // The shown error goes once the user types, and only then.
    EXPECT_EQ(controller.state()->lastError.has_value(), !row.applied);
  }
}

TEST_F(ScratchpadControllerTest, DismissingThePadClearsItAndHidesTheOverlayOnlyWhenNotCapturing) {
  struct Row {
    bool capturing;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {false, {"pad flow inactive", "overlay pad ", "overlay warning ", "overlay hide"}},
      {true, {"pad flow inactive", "overlay pad ", "overlay warning "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.capturing);
    calls.clear();
    controller.updateState([&row](ScratchpadStateFields& next) { next.capturing = row.capturing; });
    controller.dismissPadSurface();
    EXPECT_EQ(calls, row.calls);
  }
}

// A Flow dictation over the open pad marks the overlay as the flow's until
// the next capture starts. Once the flow has ended, closing the pad from the
// overlay still takes it off: were the close held back by that mark, the
// overlay would keep drawing the pad and its words after the pad was closed.
TEST_F(ScratchpadControllerTest, ClosingThePadAfterAFlowOverItTakesItOffTheOverlay) {
  buffer.padText = U"BP 120/80";
  setPhase(ScratchpadPhase::open);
  controller.beginCapture(false, true);
  controller.endSessionCapture();
  uiruntime::testing::drainEvents();
  calls.clear();
  controller.closeFromPad();
  EXPECT_EQ(controller.state()->phase, ScratchpadPhase::idle);
  EXPECT_TRUE(called("pad flow inactive"));
  EXPECT_TRUE(called("overlay pad "));
  EXPECT_TRUE(called("overlay hide"));
}

TEST_F(ScratchpadControllerTest, AHungHideIsAbandonedAfterFiveSecondsWithoutHoldingThePad) {
  test::ManualGate hung;
  overlay.holdHide = &hung;
  controller.dismissPadSurface();
  controller.pushPadText();
  EXPECT_TRUE(called("overlay pad "));
  advance(5000ms);
  EXPECT_EQ(lines(LogEntry::Level::warning),
            std::vector<std::string>{"Scratchpad: Overlay update did not complete (hide the overlay)"});
  hung.open();
}

}  // namespace
}  // namespace app
