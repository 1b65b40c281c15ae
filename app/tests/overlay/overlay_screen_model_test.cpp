#include "app/overlay/view/overlay_screen_model.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QVariantMap>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cmath>

#include "app/overlay/overlay_app.h"
#include "app/overlay/view/overlay_cards.h"
#include "app/overlay/view/overlay_control_handler.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/store/records/text.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "uiruntime/engine/engine.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// The overlay's state and screen model over a recorded actions channel that
// answers at once, with an error when told to, or holds at a gate.
struct Screen : ::testing::Test {
  Screen() {
    state.setActions([this](std::string method, ChannelValue arguments)
                         -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      sent.push_back(method + " " + uiruntime::describe(arguments));
      if (gate) {
        auto waiting = gate->wait();
        co_await waiting;
      }
      if (failing) co_return uiruntime::MethodResult::error("refused", "not now");
      if (silent) co_return std::nullopt;
      co_return uiruntime::MethodResult::success();
    });
  }
  void relay(std::string method, ChannelValue arguments = ChannelMap{}) {
    handler.handle(uiruntime::MethodCall{std::move(method), std::move(arguments)});
  }

  app::test::FakeScheduler clock;
  app::OverlayStateService state{clock, [this] { return clock.now(); }};
  app::OverlayControlHandler handler{state, {}};
  std::vector<std::string> sent;
  std::vector<std::string> log;
  bool failing = false;
  bool silent = false;
  app::test::ManualGate* gate = nullptr;
  app::OverlayScreenModel model{{.state = state,
                                 .log = [this](const std::string& line) { log.push_back(line); },
                                 .random = [] { return 0.5; }}};
};

TEST_F(Screen, EachControlSendsItsRequestAndAFailureIsOneLine) {
  struct Row {
    std::function<void(app::OverlayScreenModel&)> act;
    std::string sent;
    std::string failureLine;
  };
  const std::vector<Row> rows = {
      {[](auto& m) { m.start(); }, "startDareduziv null",
       "[Lumora] startDareduziv failed: [OverlayStateService] Failed to request start: refused: not now"},
      {[](auto& m) { m.stop(); }, "stopDareduziv null",
       "[Lumora] stopDareduziv failed: [OverlayStateService] Failed to request stop: refused: not now"},
      {[](auto& m) { m.openStatusPage(); }, "openOutageStatusPage null",
       "[Lumora] openOutageStatusPage failed: [OverlayStateService] Failed to request status page: refused: not now"},
  };
  for (const Row& row : rows) {
    sent.clear();
    log.clear();
    failing = false;
    row.act(model);
    EXPECT_EQ(sent, std::vector<std::string>{row.sent});
    EXPECT_TRUE(log.empty());
    failing = true;
    row.act(model);
    EXPECT_EQ(log, std::vector<std::string>{row.failureLine});
  }
  log.clear();
  silent = true;
  failing = false;
  model.start();
  EXPECT_EQ(log, std::vector<std::string>{
                     "[Lumora] startDareduziv failed: [OverlayStateService] Failed to request start: no reply"});
}

TEST_F(Screen, ADragStartsOncePerPressWithTheCurrentView) {
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  model.pointerDown(10, 10);
  model.pointerMove(13, 14);
  model.pointerMove(30, 30);
  model.pointerUp();
  // A button's press between down and move.
  model.pointerDown(10, 10);
  model.disarmDrag();
  model.pointerMove(30, 30);
  EXPECT_EQ(sent, std::vector<std::string>{R"(startDrag {"view": "scratchpad"})"});
}

// The alpha last sent with success is not sent again; a failed one is.
TEST_F(Screen, TheWindowOpacityIsSentWhenItChanges) {
  relay("setScratchpadAppearance", ChannelMap{{"appearance", "glass"}});
  model.syncOpacity();
  EXPECT_TRUE(sent.empty());  // the pill is opaque
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  failing = true;
  model.syncOpacity();
  failing = false;
  model.syncOpacity();
  model.syncOpacity();
  EXPECT_EQ(sent, (std::vector<std::string>{R"(setOverlayOpacity {"alpha": 191})", R"(setOverlayOpacity {"alpha": 191})"}));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "[Lumora] setOverlayOpacity failed: [OverlayStateService] setOverlayOpacity failed: refused: not now");
}

TEST_F(Screen, UnderThePointerThePadIsSolidExceptWhileAChosenAppearanceIsPreviewed) {
  const auto opacities = [this] {
    std::vector<std::string> out;
    for (const std::string& line : sent) {
      if (line.rfind("setOverlayOpacity ", 0) == 0) out.push_back(line.substr(18));
    }
    return out;
  };
  relay("setScratchpadAppearance", ChannelMap{{"appearance", "glass"}});
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  model.padPointer(true);
  model.syncOpacity();
  EXPECT_TRUE(opacities().empty());  // solid under the pointer
  // Chosen under the pointer: shown at once for 1.5 s, then solid again.
  model.choosePadAppearance("light");
  EXPECT_EQ(opacities(), (std::vector<std::string>{R"({"alpha": 230})"}));
  clock.advance(app::OverlayScreenModel::kAppearancePreview - 1ms);
  model.syncOpacity();
  EXPECT_EQ(opacities().size(), 1u);
  clock.advance(1ms);
  EXPECT_EQ(opacities(), (std::vector<std::string>{R"({"alpha": 230})", R"({"alpha": 255})"}));
  // A new choice restarts the preview; leaving the card ends it, and the
  // pad shows its appearance as it does away from the pointer.
  model.choosePadAppearance("glass");
  clock.advance(1000ms);
  model.choosePadAppearance("light");
  clock.advance(1000ms);
  model.syncOpacity();
  EXPECT_EQ(opacities().back(), R"({"alpha": 230})");
  model.padPointer(false);
  model.padPointer(true);
  model.syncOpacity();
  EXPECT_EQ(opacities().back(), R"({"alpha": 255})");
  // Closing the pad forgets the pointer: the next opening is see-through.
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", ""}});
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  model.syncOpacity();
  EXPECT_EQ(opacities().back(), R"({"alpha": 230})");
}

TEST_F(Screen, ATopOrBottomResizeStopsThePadTextAreasShrinkAndLeftOrRightDoesNot) {
  struct Row {
    int edges;
    double afterTheShrinkDelay;
  };
  // Lines of 20 px in a card area of 500: at most 252. Text of 200 px
  // shows 216; cut to 40 px it would shrink to the three-line floor, 76.
  for (const Row& row : {Row{4, 216}, Row{8, 216}, Row{10, 216}, Row{5, 216}, Row{1, 76}, Row{2, 76}}) {
    SCOPED_TRACE(row.edges);
    relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
    EXPECT_EQ(model.padTextAreaHeight(20, 200, 500), 216);
    EXPECT_EQ(model.padTextAreaHeight(20, 40, 500), 216);
    model.startPadResize(row.edges, 1.0);
    const int revision = model.padHeightRevision();
    clock.advance(app::PadTextHeight::kShrinkDelay);
    EXPECT_EQ(model.padHeightRevision(), revision + (row.afterTheShrinkDelay == 76 ? 1 : 0));
    EXPECT_EQ(model.padTextAreaHeight(20, 40, 500), row.afterTheShrinkDelay);
    relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", ""}});
  }
  // Pinned by a bottom resize, the text area follows the window.
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  EXPECT_EQ(model.padTextAreaHeight(20, 200, 500), 216);
  model.startPadResize(8, 1.0);
  EXPECT_EQ(model.padTextAreaHeight(20, 200, 600), 316);
}

// An empty pad's text area is its three-line floor, however high the
// window: the size toggle alone makes it taller, by what the larger window
// adds (a card area of 368 in 384 px, 624 in 640), and "smaller" gives that
// back; text typed meanwhile still grows it.
TEST_F(Screen, TheSizeToggleMakesThePadTextAreaAsTallAsTheWindowGives) {
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  EXPECT_EQ(model.padTextAreaHeight(15, 0, 368), 61);
  EXPECT_EQ(model.padTextAreaHeight(15, 0, 624), 61) << "a larger window alone leaves an empty pad at its floor";
  EXPECT_EQ(model.padTextAreaHeight(15, 0, 368), 61);
  model.togglePadSize(384, 1.0);
  EXPECT_EQ(model.padTextAreaHeight(15, 0, 368), 61);
  EXPECT_EQ(model.padTextAreaHeight(15, 0, 624), 61 + 256);
  EXPECT_EQ(model.padTextAreaHeight(15, 30, 624), 61 + 256 + 30);
  model.togglePadSize(640, 1.0);
  EXPECT_EQ(model.padTextAreaHeight(15, 30, 368), 61 + 30);
  // The next opening starts from the text again.
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", ""}});
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  EXPECT_EQ(model.padTextAreaHeight(15, 0, 624), 61);
}

TEST_F(Screen, TheExtentOfTheLaidOutBoxesReachesTheStateOncePerChange) {
  int heard = 0;
  state.listenInsets([&] { ++heard; });
  const QVariantList boxes = {
      QVariantMap{{"x", 120.0}, {"y", 308.0}, {"width", 180.0}, {"height", 36.0}, {"laidOut", true}},
      QVariantMap{{"x", 12.0}, {"y", 100.0}, {"width", 396.0}, {"height", 0.0}, {"laidOut", true}},
      QVariantMap{{"x", 0.0}, {"y", 0.0}, {"width", 420.0}, {"height", 50.0}, {"laidOut", false}},
  };
  model.reportExtent(boxes, 420, 360, 2.0);
  model.reportExtent(boxes, 420, 360, 2.0);
  EXPECT_EQ(state.contentInsets(), app::OverlayContentInsets({.left = 240, .top = 616, .right = 240, .bottom = 32}));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(sent, std::vector<std::string>{R"(setContentInsets {"left": 240, "top": 616, "right": 240, "bottom": 32})"});
  // Nothing laid out: nothing sent.
  model.reportExtent({boxes[2]}, 420, 360, 1.0);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Screen, TheDrawnBoxesAreSentWhenTheyChange) {
  const QVariantList boxes = {
      QVariantMap{{"x", 120.0}, {"y", 308.0}, {"width", 180.0}, {"height", 36.0}, {"laidOut", true}},
      QVariantMap{{"x", 0.0}, {"y", 0.0}, {"width", 420.0}, {"height", 50.0}, {"laidOut", false}},
      QVariantMap{{"x", 10.0}, {"y", 20.0}, {"width", 400.0}, {"height", 200.0}, {"laidOut", true}, {"radius", 16.0}},
  };
  model.reportShape(boxes, 420, 360, 2.0);
  model.reportShape(boxes, 420, 360, 2.0);
  model.reportShape({boxes[1]}, 420, 360, 2.0);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"(setOverlayShape {"boxes": [{"left": 240, "top": 616, "width": 360, "height": 72}, )"
                      R"({"left": 20, "top": 40, "width": 800, "height": 400, "radius": 32}]})",
                      R"(setOverlayShape {"boxes": []})"}));
}

TEST_F(Screen, TheMeterFollowsRecordingAndItsClockEndsAfterAHundredMilliseconds) {
  relay("setRecordingState", ChannelMap{{"recording", true}});
  relay("updateAmplitude", ChannelMap{{"amplitude", 1.0}});
  ASSERT_TRUE(model.levelClockRunning());
  for (int i = 0; i < 6; ++i) model.levelFrame(16);
  EXPECT_TRUE(model.levelClockRunning());
  model.levelFrame(16);
  EXPECT_FALSE(model.levelClockRunning());
  const QList<qreal> levels = model.levels();
  model.levelFrame(16);  // a frame after the clock moves nothing
  EXPECT_EQ(model.levels(), levels);
  EXPECT_NEAR(levels[5], 0.961 - (0.961 - 0.2) * std::pow(0.7, 7), 1e-3);
  relay("setRecordingState", ChannelMap{{"recording", false}});
  EXPECT_TRUE(model.levelClockRunning());
}

TEST_F(Screen, TheCardsShownFollowTheFlowAndThePad) {
  struct Row {
    std::vector<std::pair<std::string, ChannelMap>> calls;
    bool mainCard;
    bool secondFlow;
    std::string shownFlow;
  };
  const std::vector<Row> rows = {
      {{{"setFlowState", {{"flowState", "recording"}, {"headerLabel", "Flow"}}}}, true, false, "recording"},
      {{{"setFlowState", {{"flowState", "processing"}, {"headerLabel", "Flow"}}}}, false, false, "processing"},
      {{{"setFlowState", {{"flowState", "pending"}, {"headerLabel", "Flow"}}},
        {"setScratchpadTransferring", {{"active", true}}}},
       false, false, "pending"},
      {{{"setFlowState", {{"flowState", "recording"}, {"headerLabel", "Scratchpad"}}},
        {"setFlowState", {{"flowState", "processing"}, {"headerLabel", "Fill"}}}},
       true, true, "processing"},
      {{{"setFlowState", {{"flowState", "recording"}, {"headerLabel", "Scratchpad"}}},
        {"setFlowState", {{"flowState", "processing"}, {"headerLabel", "Fill"}}},
        {"setScratchpadTransferring", {{"active", true}}}},
       false, false, "recording"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    app::test::FakeScheduler rowClock;
    app::OverlayStateService rowState(rowClock, [&] { return rowClock.now(); });
    app::OverlayControlHandler rowHandler(rowState, {});
    app::OverlayScreenModel rowModel({.state = rowState, .log = {}, .random = [] { return 0.5; }});
    for (const auto& [method, arguments] : rows[i].calls) rowHandler.handle({method, arguments});
    EXPECT_EQ(rowModel.mainCardShown(), rows[i].mainCard) << i;
    EXPECT_EQ(rowModel.secondFlowShown(), rows[i].secondFlow) << i;
    EXPECT_EQ(rowModel.shownFlowState().toStdString(), rows[i].shownFlow) << i;
  }
}

// Runs a request to its end (the fake channel answers at once) and gives
// its failure text, empty on success.
std::string outcomeOf(QCoro::Task<app::Outcome<app::Unit>> task) {
  std::string text = "(not ended)";
  auto run = [&]() -> QCoro::Task<> {
    const app::Outcome<app::Unit> outcome = co_await task;
    text = outcome.ok() ? "" : app::toUtf8(outcome.failure().message());
  };
  auto running = run();
  EXPECT_TRUE(running.isReady());
  return text;
}

TEST_F(Screen, TheLearnNoticeCountsDownHoldsUnderThePointerAndExpires) {
  relay("setLearnNotice", ChannelMap{{"message", "Learnt \"metoprolol\""}});
  EXPECT_EQ(state.learnDurationMs(), 8000);
  clock.advance(7999ms);
  EXPECT_TRUE(state.learnNotice());
  clock.advance(1ms);
  EXPECT_FALSE(state.learnNotice());

  // 3 s, the pointer resting on it from 1 s to 11 s: it goes about 2 s
  // after the pointer left.
  relay("setLearnNotice", ChannelMap{{"message", "Learnt"}, {"durationMs", 3000.0}});
  clock.advance(1000ms);
  state.pauseLearnNotice();
  EXPECT_EQ(state.learnRemainingMs(), 2000);
  clock.advance(10000ms);
  EXPECT_TRUE(state.learnNotice());
  state.resumeLearnNotice();
  clock.advance(1999ms);
  EXPECT_TRUE(state.learnNotice());
  clock.advance(1ms);
  EXPECT_FALSE(state.learnNotice());
  EXPECT_EQ(sent, (std::vector<std::string>{"pauseLearnNoticeDismiss null", "resumeLearnNoticeDismiss null"}));

  // An empty notice while none shows changes nothing.
  int notified = 0;
  state.listen([&] { ++notified; });
  relay("setLearnNotice", ChannelMap{{"message", ""}});
  EXPECT_EQ(notified, 0);
}

TEST_F(Screen, AFailedUndoBringsTheNoticeBackForEightSeconds) {
  relay("setLearnNotice", ChannelMap{{"message", "Learnt"}, {"durationMs", 2000}});
  EXPECT_EQ(outcomeOf(state.requestUndoLearn()), "");
  EXPECT_FALSE(state.learnNotice());
  relay("setLearnNotice", ChannelMap{{"message", "Learnt"}, {"durationMs", 2000}});
  failing = true;
  EXPECT_EQ(outcomeOf(state.requestUndoLearn()), "[OverlayStateService] Failed to request undo: refused: not now");
  EXPECT_EQ(state.learnNotice(), std::optional<std::string>("Learnt"));
  EXPECT_EQ(state.learnDurationMs(), 8000);
  EXPECT_EQ(sent, (std::vector<std::string>{"undoPassiveLearn null", "undoPassiveLearn null"}));
}

TEST_F(Screen, TheRateNudgeFromItsAnswerToTheMainSidesPhase) {
  EXPECT_EQ(outcomeOf(state.requestRate("positive")), "[OverlayStateService] No rate nudge is showing");
  relay("setRateNudge", ChannelMap{{"sessionId", "s1"}});
  EXPECT_EQ(outcomeOf(state.requestSubmitFeedback({}, false, "")), "[OverlayStateService] No feedback form is open");
  // Answering twice sends once.
  EXPECT_EQ(outcomeOf(state.requestRate("negative")), "");
  EXPECT_EQ(outcomeOf(state.requestRate("negative")), "");
  EXPECT_EQ(sent, std::vector<std::string>{R"(rateDareduziv {"sessionId": "s1", "sentiment": "negative"})"});
  EXPECT_TRUE(state.formOpen());
  // No phase within 15 s: the submit failed; a later answer still thanks.
  EXPECT_EQ(outcomeOf(state.requestSubmitFeedback({"accuracy", "speed"}, true, "too slow")), "");
  EXPECT_EQ(sent.back(), R"(submitDareduzivFeedback {"sessionId": "s1", "sentiment": "negative", )"
                         R"("categories": ["accuracy", "speed"], "punctuation": true, "comment": "too slow"})");
  EXPECT_TRUE(state.submitting());
  clock.advance(15000ms);
  EXPECT_FALSE(state.submitting());
  EXPECT_TRUE(state.submitFailed());
  // Another session's phase changes nothing.
  relay("setRateNudgePhase", ChannelMap{{"phase", "answered"}, {"sessionId", "s0"}});
  EXPECT_FALSE(state.nudgeAnswered());
  relay("setRateNudgePhase", ChannelMap{{"phase", "done"}, {"sessionId", "s1"}});
  EXPECT_TRUE(state.formOpen());
  relay("setRateNudgePhase", ChannelMap{{"phase", "answered"}, {"sessionId", "s1"}});
  EXPECT_TRUE(state.nudgeAnswered());
  EXPECT_FALSE(state.formOpen());
  EXPECT_FALSE(state.submitFailed());
}

TEST_F(Screen, AFailedRatingClosesTheFormAndAFailedSubmitMarksIt) {
  relay("setRateNudge", ChannelMap{{"sessionId", "s1"}});
  failing = true;
  EXPECT_EQ(outcomeOf(state.requestRate("positive")), "[OverlayStateService] Failed to send rating: refused: not now");
  EXPECT_FALSE(state.formOpen());
  failing = false;
  EXPECT_EQ(outcomeOf(state.requestRate("positive")), "");
  failing = true;
  EXPECT_EQ(outcomeOf(state.requestSubmitFeedback({}, false, "")),
            "[OverlayStateService] Failed to submit feedback: refused: not now");
  EXPECT_TRUE(state.submitFailed());
  relay("setRateNudgePhase", ChannelMap{{"phase", "failed"}, {"sessionId", "s1"}});
  EXPECT_TRUE(state.formOpen());
  failing = false;
  EXPECT_EQ(outcomeOf(state.requestCloseFeedback()), "");
  EXPECT_FALSE(state.formOpen());
  EXPECT_EQ(sent.back(), R"(closeRateFeedback {"sessionId": "s1"})");
  EXPECT_EQ(outcomeOf(state.requestCloseFeedback()), "");  // no form: nothing sent
  EXPECT_EQ(sent.back(), R"(closeRateFeedback {"sessionId": "s1"})");
  EXPECT_EQ(outcomeOf(state.requestDismissNudge(true)), "");
  EXPECT_EQ(sent.back(), R"(dismissRateNudge {"optOut": true})");
  EXPECT_FALSE(state.nudgeSession());
}

TEST_F(Screen, TheFocusAndOutsideEventsReachTheirListeners) {
  int lost = 0;
  int outside = 0;
  state.listenKeyboardFocusLost([&] { ++lost; });
  state.listenClickedOutside([&] { ++outside; });
  relay("scratchpadKeyboardFocusLost");
  relay("overlayClickedOutside");
  relay("overlayClickedOutside");
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(outside, 2);
}

TEST(CardWidth, TheDefaultWindowWidthLessTheMarginsElseTheFirstWidthOffered) {
  EXPECT_EQ(app::defaultCardWidth(840.0, 2.0, 500.0), 396.0);
  EXPECT_EQ(app::defaultCardWidth(10.0, 1.0, 500.0), 0.0);
  EXPECT_EQ(app::defaultCardWidth(std::nullopt, 1.0, 500.0), 500.0);
  EXPECT_EQ(app::defaultCardWidth(std::nullopt, 1.0, std::nullopt), 0.0);
}

TEST(TranscriptRuns, SelectionWinsThenMacroRangesThenTheWholeText) {
  using Style = app::TranscriptRunStyle;
  using Runs = std::vector<app::TranscriptRun>;
  using Range = std::pair<std::int64_t, std::int64_t>;
  struct Row {
    std::u32string text;
    std::optional<Range> selection;
    std::vector<Range> ranges;
    Runs runs;
  };
  const std::vector<Row> rows = {
      {U"", Range{0, 3}, {}, Runs{{U"", Style::plain}}},
      {U"hello world", Range{6, 99}, {}, Runs{{U"hello ", Style::plain}, {U"world", Style::selection}}},
      {U"hello world", Range{0, 5}, {{6, 11}}, Runs{{U"hello", Style::selection}, {U" world", Style::plain}}},
      // An empty selection is none: the ranges show.
      {U"hello world", Range{5, 5}, {{6, 11}}, Runs{{U"hello ", Style::plain}, {U"world", Style::macro}}},
      // A selection past the end is cut there; one starting past it is plain.
      {U"abc", Range{1, 40}, {}, Runs{{U"a", Style::plain}, {U"bc", Style::selection}}},
      {U"abc", Range{7, 9}, {}, Runs{{U"abc", Style::plain}}},
      // Overlapping ranges: the first drawn wins.
      {U"0123456789abcdef", std::nullopt, {{5, 12}, {2, 8}},
       Runs{{U"01", Style::plain}, {U"234567", Style::macro}, {U"89abcdef", Style::plain}}},
      {U"abc", std::nullopt, {{2, 2}, {-4, 1}}, Runs{{U"a", Style::macro}, {U"bc", Style::plain}}},
      {U"a\U0001F600b", Range{1, 2}, {}, Runs{{U"a", Style::plain}, {U"\U0001F600", Style::selection}, {U"b", Style::plain}}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(app::transcriptRuns(rows[i].text, rows[i].selection, rows[i].ranges), rows[i].runs) << i;
  }
}

// A screen that cannot be built gives way to the error screen, which is
// told why; the overlay's log has the reason too.
TEST(OverlayScreenShow, AScreenThatFailsShowsTheErrorScreenWithTheReason) {
  QTemporaryDir dir;
  const auto write = [&dir](const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return QUrl::fromLocalFile(file.fileName());
  };
  const QUrl broken = write("Broken.qml", "import QtQuick\nItem { NoSuchType {} }\n");
  const QUrl good = write("Good.qml", "import QtQuick\nItem { property QtObject model }\n");
  const QUrl error = write("Error.qml", "import QtQuick\nItem { property string description }\n");
  uiruntime::Engine engine(uiruntime::Engine::Options{"overlay", {}, nullptr});
  QObject model;

  QQuickItem* shown = app::showOverlayScreen(engine, broken, error, &model);
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->property("description").toString().indexOf("NoSuchType"), -1);
  EXPECT_FALSE(shown->property("model").isValid());

  shown = app::showOverlayScreen(engine, good, error, &model);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->property("model").value<QObject*>(), &model);
}

}  // namespace

namespace {

// What the overlay's hooks catch is two lines of its log; the platform
// handler answers handled.
TEST(OverlayErrorHooks, EachCaughtErrorIsItsLabelErrorAndStack) {
  app::ErrorHandlerSet handlers;
  std::vector<std::string> lines;
  app::installOverlayErrorHooks(handlers, [&](const std::string& line) { lines.push_back(line); });
  handlers.toolkit({.error = "Type Pill unavailable", .stackTrace = std::nullopt});
  EXPECT_TRUE(handlers.platform({.error = "task failed", .stackTrace = "#0 run()"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"[OverlayBootstrap] Unhandled Skein error: Type Pill unavailable",
                                             "[OverlayBootstrap] Stack: ",
                                             "[OverlayBootstrap] Unhandled platform error: task failed",
                                             "[OverlayBootstrap] Stack: #0 run()"}));
}

}  // namespace
