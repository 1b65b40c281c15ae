/*
 * Feeds link states to the watch and checks what it does to the dictation state, the microphone
 * cache and the session. Every callback writes a word into one list, so the tests can compare the
 * order of the side effects as well as their presence. A drop while idle just stops the device
 * watching, whereas a drop during a session ends it, shows an error and leaves a stop to be sent
 * on the next connect. The error's delayed removal runs on the fake scheduler.
 */
#include "app/dictation/engine_link_watch.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app {
namespace {

using Link = EngineConnectionState;
using Status = DareduzivStatus;

struct EngineLinkWatchTest : ::testing::Test {
  DareduzivStateCore core{DareduzivStateCoreDeps{}};
  MicPreferenceCache cache;
  test::FakeScheduler scheduler;
  test::CapturingLogger logger;
  std::vector<std::string> calls;
  // Hands out references to the fixture's members and callbacks that capture it, so the result
  // must not outlive the fixture.
  EngineLinkWatchDeps deps() {
    return EngineLinkWatchDeps{
        .core = core,
        .cache = cache,
        .log = TaggedLogger(logger, "Dareduziv"),
        .onConnected = [this] { calls.push_back("set up"); },
        .stopWatchingDeviceChanges = [this] { calls.push_back("stop watching"); },
        .recordDropFailure = [this] { calls.push_back("health"); },
        .cancelSessionSubscriptions = [this] { calls.push_back("cancel subscriptions"); },
        .endTranscriptSession = [this] { calls.push_back("end transcript"); },
        .showOverlayError = [this](const std::string& detail) { calls.push_back("overlay error " + detail); },
        .hideOverlayNow = [this] { calls.push_back("hide overlay"); },
        .after = [this](std::chrono::milliseconds delay,
                        std::function<void()> action) { scheduler.after(delay, std::move(action)); },
        .sendSessionStop = [this] { calls.push_back("session.stop"); },
    };
  }
  // Declared after the members it refers to, so they exist before it is built and are still there
  // when it is destroyed.
  EngineLinkWatch watch{deps()};

  // Puts the core in the middle of a dictation without a real start. The running flag and the
  // status are separate pieces of state, so both are set. The update works on a copy because the
  // current state comes in as const.
  void beActive() {
    core.setSessionRunning(true);
    core.updateState([](const DareduzivState& state) {
      DareduzivState next = state.copyWith();
      next.status = Status::active;
      return next;
    });
  }
};

TEST_F(EngineLinkWatchTest, AFlapWhileIdleSetsUpTwiceAndDropsTheWarmCacheOnce) {
  watch.onEngineLinkState(Link::connected, "");
  // The entry is stored under the current device generation, so its absence after the next line is
  // the work of the drop. After two connects and one drop the generation stands at 1.
  cache.store(test::micPreference(U"{usb}", Text(U"USB Headset"), U"7"), watch.deviceGeneration());
  watch.onEngineLinkState(Link::disconnected, "");
  EXPECT_FALSE(cache.entry());
  watch.onEngineLinkState(Link::connected, "");
  EXPECT_EQ(calls, (std::vector<std::string>{"set up", "stop watching", "set up"}));
  EXPECT_EQ(watch.deviceGeneration(), 1);
  EXPECT_EQ(core.currentState().engineConnection, Link::connected);
  EXPECT_EQ(core.currentState().status, Status::idle);
}

TEST_F(EngineLinkWatchTest, ADropWhileActiveEndsTheSessionAndTheReconnectStopsTheOrphanOnce) {
  watch.onEngineLinkState(Link::connected, "");
  beActive();
  calls.clear();
  watch.onEngineLinkState(Link::disconnected, "");
  // The session is torn down before the error is shown. The empty text passed with the drop is
  // replaced by "Engine disconnected" in the overlay, the state and the log alike.
  EXPECT_EQ(calls, (std::vector<std::string>{"stop watching", "health", "cancel subscriptions", "end transcript",
                                             "overlay error Engine disconnected"}));
  EXPECT_EQ(core.currentState().status, Status::error);
  EXPECT_EQ(core.currentState().errorMessage, "Engine disconnected");
  EXPECT_FALSE(core.sessionRunning());
  const test::LogEntry& warning = logger.entries().back();
  EXPECT_EQ(warning.code, "websocket_dropped_during_session");
  EXPECT_EQ(warning.data, (LogData{{"reason", "disconnected"}}));
  EXPECT_EQ(warning.values, (LogValues{{"detail", std::string("Engine disconnected")}}));

  // The link comes back inside the engine's grace for a vanished client.
  calls.clear();
  scheduler.advance(std::chrono::milliseconds(2000));
  watch.onEngineLinkState(Link::connected, "");
  // The stop for the orphaned session goes out before the new set-up starts. Reconnecting does not
  // take the error away; that is left to the timer.
  EXPECT_EQ(calls, (std::vector<std::string>{"session.stop", "set up"}));
  EXPECT_EQ(core.currentState().errorMessage, "Engine disconnected");

  // 3 s after the drop the overlay hides at once and the dictation is
  // idle again, without the error.
  calls.clear();
  // 2000 ms have already passed since the drop, so this step reaches 2999 ms and the error must
  // still stand. One more millisecond completes the 3 s.
  scheduler.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(core.currentState().status, Status::error);
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(calls, (std::vector<std::string>{"hide overlay"}));
  EXPECT_EQ(core.currentState().status, Status::idle);
  EXPECT_FALSE(core.currentState().errorMessage);

  // Later flaps owe nothing more.
  calls.clear();
  // The session has ended and its stop has been sent, so this drop records no health failure and
  // the reconnect sends no second stop.
  watch.onEngineLinkState(Link::disconnected, "");
  watch.onEngineLinkState(Link::connected, "");
  EXPECT_EQ(calls, (std::vector<std::string>{"stop watching", "set up"}));
}

TEST_F(EngineLinkWatchTest, TheLinksErrorTextIsShownAndAClearedErrorIsLeftAlone) {
  watch.onEngineLinkState(Link::connected, "");
  beActive();
  // A link error during a session is handled as a drop too. The log's reason names the link state,
  // while the detail carries the text that came with it.
  watch.onEngineLinkState(Link::error, "Engine request timed out");
  EXPECT_EQ(core.currentState().errorMessage, "Engine request timed out");
  EXPECT_EQ(calls.back(), "overlay error Engine request timed out");
  EXPECT_EQ(logger.entries().back().data, (LogData{{"reason", "error"}}));
  EXPECT_EQ(logger.entries().back().values, (LogValues{{"detail", std::string("Engine request timed out")}}));
  // A new start within the 3 s took the error off: the delayed hide does
  // nothing to it.
  core.updateState([](const DareduzivState& state) {
    // Just the status is changed, so leaving Status::error is enough to keep the delayed hide from
    // acting.
    DareduzivState next = state.copyWith();
    next.status = Status::connecting;
    return next;
  });
  // Cleared after the drop's own calls, so anything in the list after the advance would come from
  // the delayed hide.
  calls.clear();
  scheduler.advance(EngineLinkWatch::kDropErrorShown);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(core.currentState().status, Status::connecting);
}

}  // namespace
}  // namespace app
