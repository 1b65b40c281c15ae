/*
 * Follows a control's focus through blurs, page visibility and lost links, using a scripted host
 * and a fake clock. A plain blur starts a 4 s debounce; if no focus cancels it, the tracker asks
 * the bridge for the focused control and then keeps, holds or releases the focus. A user-input
 * blur or a lost connection skips all that and releases at once. With a link but no focused
 * control, up to three probes look for one. Tests compare the event names and the focus signal,
 * both recorded in order by the fixture.
 */
#include "app/targets/meditech/meditech_focus_tracker.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/meditech/meditech_dictation_probe.h"
#include "app/tests/targets/fakes/scripted_meditech_host.h"

namespace {

using namespace std::chrono_literals;
using app::meditech::MeditechFocusTracker;
using app::test::hostAnswer;
using app::test::MeditechHostWorld;
using Events = std::vector<std::string>;

class MeditechFocusTrackerTest : public ::testing::Test {
 protected:
  MeditechFocusTrackerTest() {
    eventsSub = tracker.listenDebounceEvents(
        [this](app::meditech::MeditechFocusDebounceEvent event) { events.emplace_back(app::meditech::logForm(event)); });
    focusedSub = tracker.listenFocused([this](bool value) { focused.push_back(value); });
    // The callback reads `onScreen` anew whenever the tracker asks, so a test can change the
    // page's state halfway by setting the member.
    tracker.setOnScreen([this] { return onScreen; });
  }
  // Runs before any member is destroyed, so the tracker no longer reacts while the recording
  // vectors and the world are being taken down.
  ~MeditechFocusTrackerTest() override { tracker.stop(); }

  // The extension connected with "ctl-1" focused before the tracker starts.
  void beginFocused() {
    world.calls.focus(true, std::string("ctl-1"));
    tracker.start();
    // Advancing by zero runs what `start` left due at this moment without moving the clock, so
    // times in the tests still count from 0. A failed ASSERT here leaves only this helper, not the
    // calling test.
    world.scheduler.advance(0ms);
    ASSERT_TRUE(tracker.controlFocused());
  }
  // Counts over the whole life of the host, so callers compare against an earlier count or rely on
  // none having been made.
  int findCalls() const {
    int count = 0;
    for (const auto& call : world.host.calls) count += call.method == "meditechFindFocusedControl" ? 1 : 0;
    return count;
  }
  // Advances second by second, noting when the bridge was asked.
  std::vector<std::chrono::milliseconds> askedWhile(std::chrono::seconds span) {
    // Times are absolute scheduler times, taken after each 1 s step. A call made within a step is
    // therefore noted at that step's end, and several calls in one step are noted with the same
    // time.
    std::vector<std::chrono::milliseconds> at;
    int seen = findCalls();
    for (auto step = 0s; step < span; step += 1s) {
      world.scheduler.advance(1s);
      for (const int now = findCalls(); seen < now; ++seen) at.push_back(world.scheduler.now());
    }
    return at;
  }
  // Scripts null as an actual answer, meaning that no control is focused. That is not the same as
  // leaving the host without a reply, which counts as a failed call.
  void answerNothing(int times) {
    for (int i = 0; i < times; ++i) world.answer({hostAnswer(uiruntime::ChannelValue())});
  }

  MeditechHostWorld world;
  // The tracker is given the world's bridge and scheduler, so it must be declared after the world;
  // it is then also destroyed before it.
  MeditechFocusTracker tracker{world.bridge, world.scheduler, [this] { return app::test::fakeNow(world.scheduler); }};
  bool onScreen = false;
  Events events;
  std::vector<bool> focused;
  app::meditech::Subscription eventsSub, focusedSub;
};

TEST_F(MeditechFocusTrackerTest, AFocusWithinTheDebounceCancelsTheBlur) {
  struct Row {
    const char* name;
    std::string refocused;
    std::vector<bool> signal;
  };
  // Returning to the same control sends no new signal, since the focus was never given up. Moving
  // to another control signals true a second time although the focus never became false.
  const std::vector<Row> rows{{"same control", "ctl-1", {true}}, {"another control", "ctl-2", {true, true}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    events.clear();
    focused.clear();
    world.calls.focus(true, std::string("ctl-1"));
    tracker.start();
    world.scheduler.advance(0ms);
    const int suppressedBefore = tracker.suppressedBlurCount();
    world.calls.blur();
    // One millisecond before the 4 s debounce ends. The bridge must not have been asked, and the
    // 10 s that follow show that the cancelled timer doesn't fire later.
    world.scheduler.advance(3999ms);
    world.calls.focus(true, row.refocused);
    world.scheduler.advance(10s);
    EXPECT_EQ(events, (Events{"connection_established", "blur_debounce_scheduled", "blur_debounce_suppressed"}));
    EXPECT_EQ(tracker.suppressedBlurCount(), suppressedBefore + 1);
    EXPECT_EQ(focused, row.signal);
    EXPECT_EQ(tracker.currentControlId(), std::optional<std::string>(row.refocused));
    EXPECT_EQ(findCalls(), 0);
    // Dropping the link and stopping makes the next row begin with `connection_established` again.
    // The suppressed count survives this, which is why each row compares with its own starting
    // value.
    world.calls.connection(false);
    tracker.stop();
  }
}

TEST_F(MeditechFocusTrackerTest, AUserInputBlurReleasesAtOnceAndTheLeftFieldIsIgnored) {
  beginFocused();
  // The user left on purpose, so there is no debounce, and the control is remembered as the left
  // field.
  world.calls.blur(std::string("user_input"));
  EXPECT_FALSE(tracker.controlFocused());
  EXPECT_EQ(tracker.leftFieldControlId(), std::optional<std::string>("ctl-1"));
  EXPECT_EQ(focused, (std::vector<bool>{true, false}));

  bool attached = false;
  app::DetachedTasks tasks;
  app::meditech::MeditechDictationProbe probe(world.bridge, tracker, tasks, [&] { return attached; });
  EXPECT_TRUE(probe.needsStartProbe());
  // The host still names ctl-1 on all three tries. As this is the field the user has just left,
  // each answer is ignored and the probe ends with nothing found, or clicking away would be undone
  // at once.
  world.answer({hostAnswer("ctl-1"), hostAnswer("ctl-1"), hostAnswer("ctl-1")});
  probe.probeFocusedControl();
  world.scheduler.advance(3s);
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_FALSE(tracker.controlFocused());
  EXPECT_EQ(events, (Events{"connection_established", "user_left_field", "focus_probe_ignored_left_field",
                            "focus_probe_ignored_left_field", "focus_probe_ignored_left_field",
                            "focus_probe_found_nothing"}));
  // The start probe is wanted only while nothing is attached, even though the tracker still has no
  // focused control.
  attached = true;
  EXPECT_FALSE(probe.needsStartProbe());
}

TEST_F(MeditechFocusTrackerTest, WhileThePageIsOnScreenTheBridgeIsAskedWithBackOff) {
  beginFocused();
  onScreen = true;
  // Nine answers: six for the debounce check and the hold, three for the probes after the release.
  answerNothing(9);
  world.calls.blur();
  // The debounce asks at 4 s; the hold then asks 4, 12, 28 and 60 s in, and
  // every 60 s after.
  EXPECT_EQ(askedWhile(125s), (std::vector<std::chrono::milliseconds>{4s, 8s, 16s, 32s, 64s, 124s}));
  EXPECT_TRUE(tracker.controlFocused());
  EXPECT_TRUE(tracker.deferring());
  EXPECT_EQ(tracker.holdStartedAt(), app::test::fakeNow(world.scheduler) - 121s);
  EXPECT_EQ(events, (Events{"connection_established", "blur_debounce_scheduled", "blur_release_deferred_on_screen"}));

  // The page leaves the front: the next tick releases without asking, then
  // probes.
  onScreen = false;
  // The hold's tick at 128 s sees the page gone and releases, which makes the held time 128 - 4 =
  // 124 s. The three calls noted here are the probes that follow.
  EXPECT_EQ(askedWhile(5s), (std::vector<std::chrono::milliseconds>{128s, 129s, 130s}));
  EXPECT_FALSE(tracker.controlFocused());
  EXPECT_EQ(tracker.heldDuration(), std::optional<std::chrono::milliseconds>(124s));
  EXPECT_EQ(tracker.holdStartedAt(), std::nullopt);
  EXPECT_EQ(events, (Events{"connection_established", "blur_debounce_scheduled", "blur_release_deferred_on_screen",
                            "blur_debounce_committed", "focus_probe_found_nothing"}));
  EXPECT_EQ(focused, (std::vector<bool>{true, false}));
}

TEST_F(MeditechFocusTrackerTest, AFocusEndsADeferralAndKeepsItsLength) {
  beginFocused();
  onScreen = true;
  answerNothing(1);
  world.calls.blur();
  world.scheduler.advance(10s);
  world.calls.focus(true, std::string("ctl-1"));
  EXPECT_FALSE(tracker.deferring());
  // The hold began when the debounce ended at 4 s and the focus came at 10 s, so it lasted 6 s.
  // The blur counts as suppressed here too, and the length stays readable after the hold.
  EXPECT_EQ(tracker.heldDuration(), std::optional<std::chrono::milliseconds>(6s));
  EXPECT_EQ(tracker.suppressedBlurCount(), 1);
  EXPECT_EQ(events.back(), "blur_debounce_suppressed");
}

TEST_F(MeditechFocusTrackerTest, TheBridgeNamingAControlVetoesTheRelease) {
  beginFocused();
  // The bridge names a different control from the one that blurred. The tracker adopts it and
  // keeps the focus, so the release doesn't happen.
  world.answer({hostAnswer("ctl-2")});
  world.calls.blur();
  world.scheduler.advance(4s);
  EXPECT_TRUE(tracker.controlFocused());
  EXPECT_EQ(tracker.currentControlId(), std::optional<std::string>("ctl-2"));
  EXPECT_EQ(events, (Events{"connection_established", "blur_debounce_scheduled", "blur_release_vetoed_by_probe"}));
  // The check has ended: a later blur debounces again.
  world.calls.blur();
  EXPECT_EQ(events.back(), "blur_debounce_scheduled");
  // One empty answer for the check at 4 s and three for the probes after the release.
  answerNothing(4);
  world.scheduler.advance(10s);
  EXPECT_FALSE(tracker.controlFocused());
}

TEST_F(MeditechFocusTrackerTest, ThreeEmptyProbesFindNothing) {
  tracker.start();
  world.scheduler.advance(0ms);
  EXPECT_TRUE(events.empty());
  answerNothing(3);
  // The link alone starts the probing, as no control is focused. The first probe runs at once, the
  // second within the next 2 s and the third exactly at 2 s, after which the tracker gives up.
  world.calls.connection(true);
  EXPECT_EQ(findCalls(), 1);
  world.scheduler.advance(1999ms);
  EXPECT_EQ(findCalls(), 2);
  EXPECT_EQ(events, (Events{"connection_established"}));
  world.scheduler.advance(1ms);
  EXPECT_EQ(findCalls(), 3);
  EXPECT_EQ(events, (Events{"connection_established", "focus_probe_found_nothing"}));
  EXPECT_FALSE(tracker.probing());
}

TEST_F(MeditechFocusTrackerTest, ConnectedWithoutAFocusedControlAtStartProbes) {
  // The link came up before `start`, so the tracker can't have heard the event and must take the
  // state from the bridge.
  world.calls.connection(true);
  world.answer({hostAnswer("ctl-5")});
  tracker.start();
  world.scheduler.advance(0ms);
  EXPECT_TRUE(tracker.controlFocused());
  EXPECT_EQ(tracker.currentControlId(), std::optional<std::string>("ctl-5"));
  EXPECT_EQ(events, (Events{"connection_established", "focus_recovered_by_probe"}));
}

TEST_F(MeditechFocusTrackerTest, ALostConnectionReleasesAtOnce) {
  beginFocused();
  world.calls.blur();
  world.scheduler.advance(2s);
  // Two seconds into the debounce the link drops. The focus is released without waiting, the blur
  // doesn't count as suppressed, and the 10 s that follow show that the pending check never asks
  // the bridge.
  world.calls.connection(false);
  EXPECT_FALSE(tracker.controlFocused());
  EXPECT_EQ(events, (Events{"connection_established", "blur_debounce_scheduled", "connection_lost"}));
  EXPECT_EQ(tracker.suppressedBlurCount(), 0);
  world.scheduler.advance(10s);
  EXPECT_EQ(findCalls(), 0);
  EXPECT_EQ(focused, (std::vector<bool>{true, false}));
}

TEST_F(MeditechFocusTrackerTest, ACheckOvertakenByAFocusDropsItsAnswer) {
  beginFocused();
  app::test::ManualGate gate;
  // The gate keeps the check's answer pending, so the focus can arrive between question and
  // answer. The null answer alone would have led to a release; coming after the newer focus, it
  // must change nothing.
  world.host.gate = &gate;
  answerNothing(1);
  world.calls.blur();
  world.scheduler.advance(4s);
  ASSERT_TRUE(gate.waiting());
  world.calls.focus(true, std::string("ctl-1"));
  gate.open();
  // The gate is local to this test and ends before the world does, so the host must let go of it
  // here.
  world.host.gate = nullptr;
  EXPECT_TRUE(tracker.controlFocused());
  EXPECT_EQ(events, (Events{"connection_established", "blur_debounce_scheduled"}));
  // The check is over: the next blur is debounced.
  world.calls.blur();
  EXPECT_EQ(events.back(), "blur_debounce_scheduled");
  tracker.stop();
}

TEST_F(MeditechFocusTrackerTest, AfterStopNothingIsHeard) {
  beginFocused();
  tracker.stop();
  world.calls.blur(std::string("user_input"));
  world.calls.connection(false);
  // Stopping freezes the last state instead of clearing it: the control still reads as focused
  // although the bridge has since heard a user blur and lost its link.
  EXPECT_TRUE(tracker.controlFocused());
  EXPECT_EQ(events, (Events{"connection_established"}));
}

}  // namespace
