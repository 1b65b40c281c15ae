/*
 * Drives the overlay engine against a recording host, a fake clock and in-memory preferences, and
 * checks what it sends and when. Input arrives in two ways: direct calls on the engine, and
 * messages passed through forward, which stand for what the overlay window reports. Results are
 * read from the handlers put in handlerSlots, the host's recorded calls, the log and the stored
 * preferences. Time moves only when a test advances the clock, so delays are checked to the
 * millisecond. The last tests call the parsing and work area helpers directly, without an engine.
 */
#include "app/overlay/overlay_engine.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/overlay/scratchpad_appearance.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"

namespace {

using namespace std::chrono_literals;
using app::OverlayView;
using app::test::HostCall;
using app::test::Started;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// GoogleTest builds a new fixture for every test, so no engine state, stored preference or
// recorded call carries over. Tests that loop over rows create their own world per row for the
// same reason.
struct Engine : ::testing::Test {
  // Brings the window up as dictation does, then drops the recorded calls so that a test sees just
  // what follows. A failed ASSERT returns from this helper, not from the test that called it.
  void showForDictation() {
    Started show(world.engine.show());
    ASSERT_TRUE(show.done());
    world.host.calls.clear();
  }
  // Creates the engine but leaves the window hidden, the starting point for notices that must
  // bring it up themselves. The calls made while initializing are dropped, so a later count starts
  // at zero.
  void preStart() {
    Started started(world.engine.ensureInitialized());
    ASSERT_TRUE(started.done());
    world.host.calls.clear();
  }
  std::vector<std::string> messagesAt(app::test::LogEntry::Level level) const {
    std::vector<std::string> out;
    for (const auto& entry : world.logger.at(level)) out.push_back(entry.message);
    return out;
  }
  // Gives the fake clock's time of each recorded call to the method, counted from the clock's
  // start. Clearing the host's calls does not reset that clock, so times after preStart can still
  // be absolute.
  std::vector<std::chrono::milliseconds> timesOf(const std::string& method) const {
    std::vector<std::chrono::milliseconds> out;
    for (const HostCall* call : world.host.callsOf(method)) out.push_back(call->at);
    return out;
  }
  // Writes the value under the view's key without any check, which lets a test store what the
  // engine itself would not. It has to run before the engine is initialized, because that is when
  // stored placements are loaded.
  void storeRaw(OverlayView view, base::Json value) {
    world.preferences.write(app::placementPreferenceKey(view), std::move(value));
  }
  // Builds a placement in its stored form: a text that holds JSON, not a JSON object. The offsets
  // are fixed at 4 and 6, so a test can tell a loaded placement from a default one by its dx.
  static std::string placementText(const char* anchor, double width, double height) {
    return base::Json{{"anchor", anchor}, {"dx", 4.0}, {"dy", 6.0}, {"width", width}, {"height", height},
                      {"monitorId", nullptr}}
        .dump();
  }

  app::test::OverlayWorld world;
};

// Requests.

TEST_F(Engine, RequestsBeforeAnyHandlerIsInstalledDoNothing) {
  // The messages carry no arguments and no handler slot has been filled, so this covers both an
  // empty slot and a missing argument map. None of them may reach the host either.
  for (const char* method : {"startDareduziv", "stopDareduziv", "scratchpadTransfer", "scratchpadDelete",
                             "scratchpadClose", "openOutageStatusPage", "undoPassiveLearn", "tourCardPrimary",
                             "setHitRegions"}) {
    world.forward(method);
  }
  EXPECT_TRUE(world.host.calls.empty());
}

TEST_F(Engine, ATransferIsPlainOnlyForAnExactTrue) {
  struct Row {
    const char* name;
    ChannelValue arguments;
    bool plain;
  };
  // Only the boolean true selects the plain transfer. The text "true" and a missing map both fall
  // back to the formatted one, so a malformed message still transfers.
  const Row rows[] = {
      {"true", ChannelMap{{"withoutFormatting", true}}, true},
      {"the string true", ChannelMap{{"withoutFormatting", "true"}}, false},
      {"false", ChannelMap{{"withoutFormatting", false}}, false},
      {"no map", ChannelValue(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both handlers write to the same string, which starts empty for each row. If neither ran, the
    // comparison would fail as well.
    std::string ran;
    world.engine.handlerSlots().onScratchpadTransfer = [&ran] { ran = "formatted"; };
    world.engine.handlerSlots().onScratchpadTransferPlain = [&ran] { ran = "plain"; };
    world.forward("scratchpadTransfer", row.arguments);
    EXPECT_EQ(ran, row.plain ? "plain" : "formatted");
  }
}

TEST_F(Engine, APadEditNeedsItsTextAndBothSelectionEnds) {
  std::vector<app::OverlayScratchpadEdit> edits;
  world.engine.handlerSlots().onScratchpadEdit = [&edits](const app::OverlayScratchpadEdit& edit) { edits.push_back(edit); };
  // The start arrives as the double 1.0 and the end as the integer 2, and both must be accepted as
  // whole numbers. The next two messages lack the end and the text, and are dropped entirely
  // instead of being filled with defaults.
  world.forward("scratchpadEdit", ChannelMap{{"text", "abc"}, {"selectionStart", 1.0}, {"selectionEnd", 2}});
  world.forward("scratchpadEdit", ChannelMap{{"text", "abc"}, {"selectionStart", 1}});
  world.forward("scratchpadEdit", ChannelMap{{"selectionStart", 1}, {"selectionEnd", 2}});
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].selectionStart, 1);
  EXPECT_EQ(edits[0].selectionEnd, 2);
  EXPECT_FALSE(edits[0].baseRevision);
}

TEST_F(Engine, APadEditKeepsOnlyAWholeRevisionAndATextBaseWhateverTheTextsSize) {
  struct Row {
    const char* name;
    ChannelValue revision;
    ChannelValue base;
    std::optional<std::int64_t> keptRevision;
    std::optional<std::string> keptBase;
  };
  // A bad optional field is dropped on its own and the edit still arrives. The double 4.0 is kept
  // as revision 4, while 4.5, -1 and the text "4" leave the revision empty. A base that is the
  // number 7 is left empty too.
  const Row rows[] = {
      {"whole", ChannelValue(4), ChannelValue("ab"), 4, "ab"},
      {"whole as a double", ChannelValue(4.0), ChannelValue("ab"), 4, "ab"},
      {"fraction", ChannelValue(4.5), ChannelValue("ab"), std::nullopt, "ab"},
      {"negative", ChannelValue(-1), ChannelValue(7), std::nullopt, std::nullopt},
      {"text revision", ChannelValue("4"), ChannelValue(), std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<app::OverlayScratchpadEdit> edits;
    world.engine.handlerSlots().onScratchpadEdit = [&edits](const app::OverlayScratchpadEdit& edit) { edits.push_back(edit); };
    world.forward("scratchpadEdit", ChannelMap{{"text", "abc"}, {"selectionStart", 1}, {"selectionEnd", 2},
                                               {"baseRevision", row.revision}, {"baseText", row.base}});
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].baseRevision, row.keptRevision);
    EXPECT_EQ(edits[0].baseText, row.keptBase);
  }
  std::vector<app::OverlayScratchpadEdit> edits;
  world.engine.handlerSlots().onScratchpadEdit = [&edits](const app::OverlayScratchpadEdit& edit) { edits.push_back(edit); };
  // One byte more than 1 MiB, that is 1,048,577 characters. The text must arrive at full length,
  // neither cut nor refused.
  const std::size_t large = (std::size_t{1} << 20) + 1;
  world.forward("scratchpadEdit", ChannelMap{{"text", std::string(large, 'a')},
                                             {"selectionStart", 0}, {"selectionEnd", 0}});
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].text.size(), large);
}

TEST_F(Engine, FeedbackKeepsKnownCategoriesAndTheWholeComment) {
  std::vector<app::OverlayFeedback> got;
  world.engine.handlerSlots().onSubmitDareduzivFeedback = [&got](const app::OverlayFeedback& f) { got.push_back(f); };
  // Of the three categories only the known name survives; the unknown name and the number are
  // skipped without losing the feedback. The punctuation flag is the text "true", which does not
  // count as a boolean and reads as false.
  world.forward("submitDareduzivFeedback",
                ChannelMap{{"sessionId", "s1"},
                           {"sentiment", "negative"},
                           {"categories", ChannelList{ChannelValue("clearAndAccurate"), ChannelValue("nonsense"), ChannelValue(3)}},
                           {"comment", std::string(7000, 'x')},
                           {"punctuation", "true"}});
  // A session id that is a number makes the message unusable, so the handler has still been called
  // just once.
  world.forward("submitDareduzivFeedback", ChannelMap{{"sessionId", 5}, {"sentiment", "positive"}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].categories, std::vector{app::DareduzivFeedbackCategory::clearAndAccurate});
  EXPECT_EQ(got[0].comment, std::string(7000, 'x'));
  EXPECT_FALSE(got[0].punctuation);
}

TEST_F(Engine, UndoHidesOnlyAWindowThatWasUpForTheLearnNoticeAlone) {
  for (const bool upForDictation : {false, true}) {
    SCOPED_TRACE(upForDictation ? "up for dictation" : "up for the notice");
    app::test::OverlayWorld fresh;
    int undone = 0;
    fresh.engine.handlerSlots().onUndoPassiveLearn.undoLastLearnBatch = [&undone] { ++undone; };
    // The two branches differ in who brought the window up. After show, the notice joins a window
    // that belongs to dictation; after ensureInitialized, the notice has to show the window itself
    // and therefore owns the hide.
    if (upForDictation) Started(fresh.engine.show());
    else Started(fresh.engine.ensureInitialized());
    Started notice(fresh.engine.showLearnNotice("Added", 8000));
    // A notice on a hidden window is sent 50 ms after the window is shown, so the clock must move
    // before the notice counts as done.
    fresh.clock.advance(50ms);
    ASSERT_TRUE(notice.done());
    fresh.host.calls.clear();
    fresh.forward("undoPassiveLearn");
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(fresh.host.callsOf("hideOverlay").size(), upForDictation ? 0u : 1u);
    // The notice would have run out at 8370 ms, well within these ten seconds. The count must not
    // change: undo has already dealt with the window, and the old timer must not hide it a second
    // time.
    fresh.clock.advance(10s);
    EXPECT_EQ(fresh.host.callsOf("hideOverlay").size(), upForDictation ? 0u : 1u);
  }
}

// Learn notice and rate nudge.

TEST_F(Engine, ALearnNoticeOnAHiddenOverlayHides8320MsAfterItWasSent) {
  preStart();
  Started notice(world.engine.showLearnNotice("Added term", 8000));
  EXPECT_EQ(world.host.methods(), std::vector<std::string>{"showOverlay"});
  world.clock.advance(50ms);
  ASSERT_TRUE(notice.done());
  EXPECT_EQ(timesOf("setOverlayLearnNotice"), std::vector<std::chrono::milliseconds>{50ms});
  // This stops at 8369 ms, the last moment at which the window must still be up. The next single
  // millisecond reaches the deadline.
  world.clock.advance(8319ms);
  EXPECT_TRUE(timesOf("hideOverlay").empty());
  world.clock.advance(1ms);
  EXPECT_EQ(timesOf("hideOverlay"), std::vector<std::chrono::milliseconds>{8370ms});
}

TEST_F(Engine, APausedLearnNoticeHidesWhatWasLeftAfterTheResume) {
  preStart();
  Started notice(world.engine.showLearnNotice("Added term", 8000));
  world.clock.advance(50ms);
  // 3000 of the 8320 ms are used up before the pause, which leaves 5320 ms. The 20 s spent paused
  // do not count, and the resume continues with the rest instead of starting over.
  world.clock.advance(3000ms);
  world.forward("pauseLearnNoticeDismiss");
  world.clock.advance(20s);
  EXPECT_TRUE(timesOf("hideOverlay").empty());
  const auto resumedAt = world.clock.now();
  world.forward("resumeLearnNoticeDismiss");
  world.clock.advance(6s);
  ASSERT_EQ(timesOf("hideOverlay").size(), 1u);
  EXPECT_EQ(timesOf("hideOverlay")[0] - resumedAt, 5320ms);
}

TEST_F(Engine, ALearnNoticeWhileUpForDictationNeverHidesIt) {
  showForDictation();
  Started notice(world.engine.showLearnNotice("Added term", 8000));
  // Done without moving the clock: the window is already up, so there is no 50 ms wait before the
  // notice is sent.
  EXPECT_TRUE(notice.done());
  world.clock.advance(30s);
  EXPECT_TRUE(world.host.callsOf("hideOverlay").empty());
}

TEST_F(Engine, TheLaterOfNoticeAndNudgeHidesTheWindow) {
  struct Row {
    const char* name;
    bool noticeFirst;
    std::int64_t noticeMs;
    std::chrono::milliseconds hidesAt;
  };
  // Notice sent at 50 ms; the nudge comes 100 ms after it and lasts 20 s.
  const Row rows[] = {
      {"the nudge ends later", true, 8000, 20150ms},
      {"the notice ends later", true, 30000, 30370ms},
      {"nudge first, the notice ends later", false, 30000, 30470ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app::test::OverlayWorld fresh;
    Started(fresh.engine.ensureInitialized());
    const auto start = fresh.clock.now();
    if (row.noticeFirst) {
      Started notice(fresh.engine.showLearnNotice("Added", row.noticeMs));
      fresh.clock.advance(150ms);
      Started nudge(fresh.engine.showRateNudge("s1"));
      ASSERT_TRUE(nudge.done());
    } else {
      Started nudge(fresh.engine.showRateNudge("s1"));
      fresh.clock.advance(150ms);
      Started notice(fresh.engine.showLearnNotice("Added", row.noticeMs));
      ASSERT_TRUE(notice.done());
    }
    // Moves to one millisecond before the expected hide. In the first row 150 ms have passed, so
    // this advances 20150 - 150 - 1 = 19999 ms.
    fresh.clock.advance(row.hidesAt - (fresh.clock.now() - start) - 1ms);
    // The calls are not cleared after initialization in this test, so one hideOverlay is already
    // on record before the deadline. The hide under test is the second.
    EXPECT_TRUE(fresh.host.callsOf("hideOverlay").size() == 1u) << "hidden too early";
    fresh.clock.advance(1ms);
    EXPECT_EQ(fresh.host.callsOf("hideOverlay").size(), 2u);
  }
}

// The notice fails before its timer starts: the window it brought up stays
// until the next hide.
TEST_F(Engine, AFailingLearnNoticeLeavesTheWindowItBroughtUpUntilTheNextHide) {
  preStart();
  // The host refuses just this method, so showOverlay succeeds and the failure comes 50 ms later,
  // when the notice is sent.
  world.host.failing.insert("setOverlayLearnNotice");
  Started notice(world.engine.showLearnNotice("Added term", 8000));
  world.clock.advance(50ms);
  ASSERT_TRUE(notice.done());
  EXPECT_TRUE(notice.failed());
  // Far beyond the 8320 ms a sent notice would have lasted, which shows that no hide timer was
  // started.
  world.clock.advance(60s);
  EXPECT_TRUE(world.host.callsOf("hideOverlay").empty());
  EXPECT_TRUE(world.engine.shown());
  EXPECT_TRUE(world.engine.shownForLearnNotice());
  Started(world.engine.hide());
  EXPECT_EQ(world.host.callsOf("hideOverlay").size(), 1u);
  EXPECT_FALSE(world.engine.shown());
  EXPECT_FALSE(world.engine.shownForLearnNotice());
}

TEST_F(Engine, ANoticeWithoutAnEngineIsRefused) {
  // Without an engine there is no window to show, so the notice must report failure before any
  // showOverlay is tried.
  world.host.failing.insert("createOverlayEngine");
  Started notice(world.engine.showLearnNotice("Added", 8000));
  ASSERT_TRUE(notice.done());
  EXPECT_TRUE(notice.failed());
  EXPECT_TRUE(world.host.callsOf("showOverlay").empty());
}

// The user minimised the overlay: the shows on minimise or blur and the
// notices leave it down until an explicit show resets the minimised state.
TEST_F(Engine, AnOverlayDismissedThisSessionStaysDownUntilAnExplicitShow) {
  preStart();
  world.forward("overlayMinimized");
  EXPECT_TRUE(world.engine.dismissedThisSession());
  // A skipped show and a refused notice end differently. The three shows finish without an error,
  // since staying down is a valid outcome, while the notice and the nudge fail with a reason so
  // that their caller knows nothing was displayed.
  Started onBlur(world.engine.showOnMinimizeOrBlur());
  Started probe(world.engine.show());
  Started moved(world.engine.showWithPlacement());
  EXPECT_TRUE(onBlur.done() && probe.done() && moved.done());
  EXPECT_FALSE(onBlur.failed() || probe.failed() || moved.failed());
  Started notice(world.engine.showLearnNotice("Added term", 8000));
  Started nudge(world.engine.showRateNudge("s1"));
  ASSERT_TRUE(notice.done() && nudge.done());
  EXPECT_EQ(notice.failure(), "Overlay dismissed this session");
  EXPECT_EQ(nudge.failure(), "Overlay dismissed this session");
  EXPECT_TRUE(world.host.calls.empty()) << world.host.methods().size() << " calls";
  EXPECT_FALSE(world.engine.shown());
  const std::vector<std::string> lines = world.logger.messages();
  // std::count compares whole messages. The three skipped shows must leave three lines in total,
  // two with the longer text and one with the shorter.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Skipping show on minimize/blur - dismissed this session"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Skipping show - dismissed this session"), 1);

  // Dictation shows it: the minimised state is reset first.
  world.engine.resetMinimizedState();
  Started shown(world.engine.show());
  ASSERT_TRUE(shown.done());
  // The order matters as well as the set: placements and appearance reach the window before it
  // becomes visible, so it does not appear with old ones.
  EXPECT_EQ(world.host.methods(), (std::vector<std::string>{"resetMinimizedState", "setOverlayPlacements",
                                                            "setOverlayScratchpadAppearance", "showOverlay"}));
  EXPECT_FALSE(world.engine.dismissedThisSession());

  // Dismissed while up, a notice still goes to the window on screen.
  world.forward("overlayMinimized");
  world.host.calls.clear();
  Started upNotice(world.engine.showLearnNotice("Added term", 8000));
  ASSERT_TRUE(upNotice.done());
  EXPECT_FALSE(upNotice.failed());
  EXPECT_EQ(world.host.methods(), std::vector<std::string>{"setOverlayLearnNotice"});
}

TEST_F(Engine, AThumbForAnotherSessionLeavesTheNudgeRunning) {
  struct Row {
    const char* name;
    ChannelValue arguments;
    bool formOpens;
  };
  // The thumb must name the session the nudge was shown for. A different id, or a map without one,
  // is ignored and leaves the nudge's timer running.
  const Row rows[] = {
      {"the nudged session", ChannelMap{{"sessionId", "s1"}}, true},
      {"another session", ChannelMap{{"sessionId", "s2"}}, false},
      {"no session", ChannelMap{}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app::test::OverlayWorld fresh;
    Started(fresh.engine.show());
    Started nudge(fresh.engine.showRateNudge("s1"));
    fresh.forward("rateDareduziv", row.arguments);
    fresh.host.calls.clear();
    // The nudge lasts 20 s, so 21 s is enough for it to expire unless the form has stopped it.
    fresh.clock.advance(21s);
    // An open form stops the expiry; otherwise the nudge clears itself.
    EXPECT_EQ(fresh.host.callsOf("setOverlayRateNudge").size(), row.formOpens ? 0u : 1u);
  }
}

TEST_F(Engine, DismissingTheNudgeClearsItAtOnceAndPassesTheOptOut) {
  struct Row {
    ChannelValue arguments;
    bool optOut;
  };
  // Opting out needs the boolean true. A missing value or the text "true" still dismisses the
  // nudge but reports false, so an unclear message does not turn nudges off for good.
  for (const Row& row : {Row{ChannelMap{{"optOut", true}}, true}, Row{ChannelMap{}, false},
                         Row{ChannelMap{{"optOut", "true"}}, false}}) {
    app::test::OverlayWorld fresh;
    Started(fresh.engine.ensureInitialized());
    std::vector<bool> dismissed;
    fresh.engine.handlerSlots().rateNudgeDismissHandler = [&dismissed](bool optOut) { dismissed.push_back(optOut); };
    Started nudge(fresh.engine.showRateNudge("s1"));
    fresh.clock.advance(50ms);
    fresh.host.calls.clear();
    fresh.forward("dismissRateNudge", row.arguments);
    // Advancing by zero leaves the time as it is, so whatever is recorded afterwards was due at
    // once and did not wait for the 20 s to end. The nudge is cleared first and the window it
    // brought up is hidden after it.
    fresh.clock.advance(0ms);
    EXPECT_EQ(dismissed, std::vector<bool>{row.optOut});
    EXPECT_EQ(fresh.host.methods(), (std::vector<std::string>{"setOverlayRateNudge", "hideOverlay"}));
  }
}

// Outage.

TEST_F(Engine, AnOutageSetBeforeTheEngineReachesItWithTheFirstPush) {
  const app::OverlayOutageNotice notice({.message = app::toText("Degraded"), .isSevere = true, .hasStatusPage = false});
  // With no engine yet, the notice is only remembered. Setting the same one twice must still lead
  // to a single push once the window is shown.
  world.engine.setOutage(notice);
  world.engine.setOutage(notice);
  EXPECT_TRUE(world.host.calls.empty());
  preStart();
  Started(world.engine.show());
  const auto sent = world.host.callsOf("setOverlayOutage");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*app::test::argument(*sent[0], "message"), ChannelValue("Degraded"));
  world.engine.setOutage(std::nullopt);
  // Clearing an outage is sent as an empty map, not left out, so the window learns that the notice
  // is gone. The calls are fetched again because the earlier list was taken before this push.
  EXPECT_EQ(world.host.callsOf("setOverlayOutage").back()->arguments, ChannelValue(ChannelMap{}));
}

// Placements and appearance.

// A stored value that is not a text fails the whole load: both views go
// without their stored placements.
TEST_F(Engine, AStoredValueThatIsNoTextFailsTheWholeLoad) {
  storeRaw(OverlayView::pill, base::Json(42));
  storeRaw(OverlayView::scratchpad, base::Json(placementText("topRight", 600.0, 500.0)));
  Started(world.engine.ensureInitialized());
  const auto placements = world.host.callsOf("setOverlayPlacements");
  ASSERT_EQ(placements.size(), 1u);
  // The scratchpad's stored text is valid by itself, yet it is missing here because the pill's
  // number stopped the load. The pill is still sent, with its default bottom anchor.
  EXPECT_EQ(app::test::argument(*placements[0], "scratchpad"), nullptr);
  EXPECT_EQ(*app::test::argument(*placements[0], "pill")->map()->find("anchor"), ChannelValue("bottom"));
  EXPECT_EQ(messagesAt(app::test::LogEntry::Level::warning),
            std::vector<std::string>{"Could not read overlay placements: the stored pill placement is not a text"});
}

TEST_F(Engine, UnusableStoredPlacementsAreIgnored) {
  // Three ways to be unusable: a width of zero, a text that is not JSON, and an anchor name that
  // does not exist. Each yields the default width of 768, not the 500 stored in the last row.
  const std::string rows[] = {placementText("bottom", 0.0, 384.0), "{not json", placementText("middle", 500.0, 400.0)};
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    app::test::OverlayWorld fresh;
    fresh.preferences.write(app::placementPreferenceKey(OverlayView::pill), base::Json(row));
    Started(fresh.engine.ensureInitialized());
    const auto creates = fresh.host.callsOf("createOverlayEngine");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(*app::test::argument(*creates[0], "width"), ChannelValue(768.0));
  }
}

TEST_F(Engine, ACommittedSizeIsSharedByTheOtherView) {
  // The stored pill has to be loaded before the commit, otherwise there would be no second
  // placement to receive the new size.
  storeRaw(OverlayView::pill, base::Json(placementText("bottomLeft", 520.0, 384.0)));
  preStart();
  world.forward("overlayGeometryCommitted", ChannelMap{{"anchor", "topRight"}, {"dx", 0.0}, {"dy", 0.0},
                                                       {"width", 840.0}, {"height", 640.0}, {"x", 10.0},
                                                       {"y", 20.0}, {"view", "scratchpad"}});
  const auto pill = world.engine.placements().at(OverlayView::pill);
  // Only the size is shared. The pill keeps its own anchor and its dx of 4, while its 520 by 384
  // becomes the scratchpad's 840 by 640, in memory and in the preferences.
  EXPECT_EQ(pill->anchor, app::OverlayAnchor::bottomLeft);
  EXPECT_EQ(pill->dx, 4.0);
  EXPECT_EQ(pill->width, 840.0);
  EXPECT_EQ(pill->height, 640.0);
  const auto stored = world.preferences.read(app::placementPreferenceKey(OverlayView::pill));
  ASSERT_TRUE(stored && stored->is_string());
  EXPECT_NE(stored->get<std::string>().find("840"), std::string::npos);
  EXPECT_EQ(messagesAt(app::test::LogEntry::Level::debug),
            (std::vector<std::string>{"Saved the scratchpad placement", "Saved the pill placement"}));
}

TEST_F(Engine, ALoadNeverOverwritesAPlacementCommittedBeforeIt) {
  storeRaw(OverlayView::pill, base::Json(placementText("bottomLeft", 520.0, 384.0)));
  // Committed before initialization, so the placement is in memory when the load finds the older
  // bottomLeft one. The value in memory wins, and the engine is created with it.
  world.forward("overlayGeometryCommitted", ChannelMap{{"anchor", "top"}, {"width", 600.0}, {"height", 400.0},
                                                       {"view", "pill"}});
  Started(world.engine.ensureInitialized());
  const auto creates = world.host.callsOf("createOverlayEngine");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(*app::test::argument(*creates[0], "anchor"), ChannelValue("top"));
  EXPECT_EQ(world.engine.placements().at(OverlayView::pill)->anchor, app::OverlayAnchor::top);
}

TEST_F(Engine, ACommitWithoutAUsableAnchorChangesNothing) {
  // The anchor is missing, is a number, or the arguments are no map at all. Without an anchor the
  // size is not used either: nothing is kept in memory and nothing is stored.
  for (const ChannelValue& arguments :
       {ChannelValue(ChannelMap{{"width", 600.0}, {"height", 400.0}, {"view", "pill"}}),
        ChannelValue(ChannelMap{{"anchor", 3}, {"width", 600.0}, {"height", 400.0}, {"view", "pill"}}),
        ChannelValue("top")}) {
    world.forward("overlayGeometryCommitted", arguments);
  }
  EXPECT_TRUE(world.engine.placements().empty());
  EXPECT_FALSE(world.preferences.read(app::placementPreferenceKey(OverlayView::pill)));
}

TEST_F(Engine, TheAppearanceIsSolidUntilTheOverlayChangesIt) {
  preStart();
  showForDictation();
  world.forward("scratchpadAppearanceChanged", ChannelMap{{"appearance", "glass"}});
  world.host.calls.clear();
  // Shows again to see which appearance is sent now. The change must reach both the next show and
  // the preferences, where it is kept as plain text.
  Started(world.engine.show());
  const auto sent = world.host.callsOf("setOverlayScratchpadAppearance");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*app::test::argument(*sent[0], "appearance"), ChannelValue("glass"));
  EXPECT_EQ(world.preferences.read(app::kScratchpadAppearancePreference), base::Json("glass"));
  EXPECT_EQ(messagesAt(app::test::LogEntry::Level::debug),
            std::vector<std::string>{"Saved the scratchpad appearance: glass"});

  app::test::OverlayWorld fresh;
  Started(fresh.engine.ensureInitialized());
  EXPECT_EQ(*app::test::argument(*fresh.host.callsOf("setOverlayScratchpadAppearance").at(0), "appearance"),
            ChannelValue("solid"));
}

// The pure helpers.

TEST(OverlayPlacementParse, ReadsOnlyUsablePlacements) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    ChannelMap map;
    bool parses;
    double dx;
  };
  // Offsets are forgiving and sizes are not. A missing or non-finite offset becomes 0, but a width
  // or height that is missing, a text, zero, negative, NaN or infinite rejects the placement, as
  // does an unknown anchor. Integers are accepted next to doubles.
  const Row rows[] = {
      {"complete", {{"anchor", "bottomRight"}, {"dx", 10}, {"dy", 20.0}, {"width", 300}, {"height", 100.0}}, true, 10.0},
      {"offsets default", {{"anchor", "top"}, {"width", 300.0}, {"height", 100.0}}, true, 0.0},
      {"offset not finite", {{"anchor", "top"}, {"dx", nan}, {"width", 300.0}, {"height", 100.0}}, true, 0.0},
      {"zero width", {{"anchor", "top"}, {"width", 0.0}, {"height", 100.0}}, false, 0.0},
      {"negative height", {{"anchor", "top"}, {"width", 300.0}, {"height", -1.0}}, false, 0.0},
      {"width not a number", {{"anchor", "top"}, {"width", nan}, {"height", 100.0}}, false, 0.0},
      {"infinite height", {{"anchor", "top"}, {"width", 300.0}, {"height", inf}}, false, 0.0},
      {"no centre anchor", {{"anchor", "center"}, {"width", 300.0}, {"height", 100.0}}, false, 0.0},
      {"size missing", {{"anchor", "top"}, {"width", 300.0}}, false, 0.0},
      {"size as text", {{"anchor", "top"}, {"width", "300"}, {"height", 100.0}}, false, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto parsed = app::parseOverlayPlacement(ChannelValue(row.map));
    ASSERT_EQ(parsed.has_value(), row.parses);
    if (parsed) {
      EXPECT_EQ((*parsed)->dx, row.dx);
    }
  }
  EXPECT_FALSE(app::parseOverlayPlacement(ChannelValue("top")));
}

TEST(OverlayPlacementParse, TheStoredFormReadsBack) {
  const app::OverlayPlacement placement({.anchor = app::OverlayAnchor::left, .dx = 1.5, .dy = -2.0, .width = 600.0,
                                         .height = 400.0, .monitorId = app::toText("DUMMY1")});
  // Both written forms, the JSON for the preferences and the map for the channel, must read back
  // equal to the original, including the negative offset and the monitor id.
  EXPECT_EQ(app::parseOverlayPlacement(app::placementToJson(placement)), placement);
  EXPECT_EQ(app::parseOverlayPlacement(ChannelValue(app::placementToMap(placement))), placement);
  // Saved placements are found under this exact key, so changing it would leave existing ones
  // unread.
  EXPECT_EQ(app::placementPreferenceKey(OverlayView::scratchpad), "ovelin_dareduziv_overlay_placement_scratchpad_v3");
  // View names are case-sensitive, and a name that does not match falls back to the pill.
  EXPECT_EQ(app::overlayViewFromName("Scratchpad"), OverlayView::pill);
}

TEST(OverlayWorkArea, AnAnswerWithoutNumbersKeepsTheFallback) {
  // No reply and a successful reply without a value are treated alike: both give the default work
  // area, so callers need no error path.
  EXPECT_EQ(app::workAreaFromReply(std::nullopt), app::WorkArea{});
  EXPECT_EQ(app::workAreaFromReply(uiruntime::MethodResult::success()), app::WorkArea{});
  // Integers and doubles are mixed on purpose, as a channel may deliver either. From the width of
  // 2560 the default pill placement gets 1024, two fifths of it.
  const auto area = app::workAreaFromReply(uiruntime::MethodResult::success(
      ChannelMap{{"left", 0}, {"top", 0}, {"right", 2560}, {"bottom", 1400}, {"width", 2560.0}, {"height", 1400.0}}));
  EXPECT_EQ(area.width, 2560.0);
  EXPECT_EQ(app::defaultPillPlacement(area, 1.0)->width, 1024.0);
}

}  // namespace
