/*
 * Checks the interception state at two levels. The first fixture drives FieldNavigationIntercept
 * over a recording bridge and looks at the requests sent when switches, keys or the connection
 * change. The second runs the MEDITECH bridge over a scripted channel and checks the message, how
 * replies become a bool, and the time limit. Time comes from a fake scheduler, so the two-second
 * wait takes none, and a small coroutine awaits the task under test and stores its value.
 */
#include "app/targets/field_navigation_intercept.h"

#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/targets/scripted_channel.h"

namespace {

using namespace std::chrono_literals;
using app::FieldNavigationInterceptRequest;
using app::FieldNavigationKey;
using app::FieldNavigationKeys;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// Empty until the task ends, which keeps "not answered yet" apart from an answer of false.
struct Finished {
  std::optional<bool> value;
};

// Runs by itself up to the first suspension. out is written when the inner task ends, so it must
// live that long.
QCoro::Task<> into(QCoro::Task<bool> task, Finished* out) { out->value = co_await std::move(task); }

class RecordingBridge : public app::FieldNavigationBridge {
 public:
  QCoro::Task<bool> setFieldNavigationIntercept(FieldNavigationInterceptRequest request) override {
    sent.push_back(request);
    co_return answer;
  }
  std::shared_ptr<void> subscribeConnection(Connection onChange) override {
    connection = std::move(onChange);
    // A non-null handle that cancels nothing; the test fires connection itself.
    return std::make_shared<int>(0);
  }
  std::vector<FieldNavigationInterceptRequest> sent;
  Connection connection;
  // False by default, so a true result in the switch test cannot come from the bridge.
  bool answer = false;
};

class FieldNavigationInterceptTest : public ::testing::Test {
 protected:
  // For tasks that end without suspending: one still waiting fails the expectation and comes back
  // as false.
  bool run(QCoro::Task<bool> task) {
    Finished out;
    auto running = into(std::move(task), &out);
    EXPECT_TRUE(out.value.has_value());
    return out.value.value_or(false);
  }

  RecordingBridge bridge;
  app::DetachedTasks tasks;
  // Declared after the bridge and the tasks it is given, so it is destroyed before them.
  app::FieldNavigationIntercept intercept{bridge, tasks};
};

TEST_F(FieldNavigationInterceptTest, TheSwitchesArmTogetherAndReportTrueWhateverTheBridgeSays) {
  EXPECT_TRUE(run(intercept.setTabInterceptActive(true)));
  EXPECT_TRUE(run(intercept.setMacroModeActive(true)));
  EXPECT_TRUE(run(intercept.setMacroModeActive(false)));
  // One request per switch change, even when the armed state stays the same as before.
  ASSERT_EQ(bridge.sent.size(), 3u);
  // Tab interception is still on, so the bridge stays armed.
  EXPECT_TRUE(bridge.sent.back().armed);
  EXPECT_TRUE(run(intercept.setTabInterceptActive(false)));
  EXPECT_FALSE(bridge.sent.back().armed);
}

TEST_F(FieldNavigationInterceptTest, TheKeysSetterReturnsTheBridgesAnswer) {
  const FieldNavigationKeys chords({.next = FieldNavigationKey({.virtualKeyCode = 40, .ctrl = true}),
                                    .previous = FieldNavigationKey({.virtualKeyCode = 38, .ctrl = true})});
  EXPECT_FALSE(run(intercept.setKeys(chords)));
  bridge.answer = true;
  EXPECT_TRUE(run(intercept.setKeys(chords)));
  EXPECT_EQ(bridge.sent.back().keys, chords);
}

TEST_F(FieldNavigationInterceptTest, AReconnectResendsTheWholeState) {
  const FieldNavigationKeys chords({.next = FieldNavigationKey({.virtualKeyCode = 34}),
                                    .previous = FieldNavigationKey({.virtualKeyCode = 33})});
  run(intercept.setKeys(chords));
  // Drops the request from setKeys(), so the count below covers the reconnect alone.
  bridge.sent.clear();
  // Losing the connection sends nothing; its return does.
  bridge.connection(false);
  EXPECT_TRUE(bridge.sent.empty());
  bridge.connection(true);
  ASSERT_EQ(bridge.sent.size(), 1u);
  // Neither switch was turned on, yet the keys are sent along, so the bridge has them before it is
  // armed.
  EXPECT_FALSE(bridge.sent[0].armed);
  EXPECT_EQ(bridge.sent[0].keys, chords);
}

class MeditechBridgeTest : public ::testing::Test {
 protected:
  app::test::FakeScheduler scheduler;
  app::test::ScriptedChannel channel;
  app::MeditechFieldNavigationBridge bridge{channel.invoke(), scheduler,
                                            [](auto) { return std::shared_ptr<void>(); }};
};

TEST_F(MeditechBridgeTest, SendsTheStateAndReadsTheAnswer) {
  // One reply per round, in order: true, an error, and a success without a value. The last two
  // both read as false, and no exception reaches the caller.
  channel.replies.push_back(MethodResult::success(ChannelValue(true)));
  channel.replies.push_back(MethodResult::error("PlatformException", "extension gone"));
  channel.replies.push_back(MethodResult::success());
  for (bool expected : {true, false, false}) {
    Finished out;
    auto running = into(bridge.setFieldNavigationIntercept({FieldNavigationKeys{}, true}), &out);
    EXPECT_EQ(out.value, expected);
  }
  ASSERT_EQ(channel.calls.size(), 3u);
  EXPECT_EQ(channel.calls[0].method, "meditechSetFieldNavigationIntercept");
  const ChannelMap* args = channel.calls[0].arguments.map();
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(*args->find("armed"), ChannelValue(true));
  // The chords as the desktop program reads them.
  EXPECT_EQ(*args->find("next"), ChannelValue(ChannelMap{{"vkCode", ChannelValue(std::int64_t{9})},
                                                         {"code", ChannelValue("Tab")},
                                                         {"ctrl", ChannelValue(false)},
                                                         {"shift", ChannelValue(false)},
                                                         {"alt", ChannelValue(false)}}));
  // By default the previous chord is the next one plus shift: same key code 9, same code name.
  const ChannelMap* previous = args->find("previous")->map();
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(*previous->find("vkCode"), ChannelValue(std::int64_t{9}));
  EXPECT_EQ(*previous->find("shift"), ChannelValue(true));
  EXPECT_EQ(*previous->find("code"), ChannelValue("Tab"));
}

TEST(FieldNavigationKeyValueTest, AKeyWithoutABrowserNameSendsNoCode) {
  const ChannelValue chord = app::fieldNavigationKeyValue(FieldNavigationKey({.virtualKeyCode = 0x75, .ctrl = true}));
  const ChannelMap* map = chord.map();
  ASSERT_NE(map, nullptr);
  // The entry is left out, not sent empty; the key code still tells which key is meant.
  EXPECT_EQ(map->find("code"), nullptr);
  EXPECT_EQ(*map->find("vkCode"), ChannelValue(std::int64_t{0x75}));
  EXPECT_EQ(*map->find("ctrl"), ChannelValue(true));
}

TEST_F(MeditechBridgeTest, NoAnswerWithinTwoSecondsIsFalseAndALateAnswerIsDropped) {
  app::test::ManualGate stuck;
  channel.gate = &stuck;
  channel.replies.push_back(MethodResult::success(ChannelValue(true)));
  Finished out;
  auto running = into(bridge.setFieldNavigationIntercept({FieldNavigationKeys{}, true}), &out);
  // The limit is exact: still open at 1999 ms, ended as false at 2000 ms.
  scheduler.advance(1999ms);
  EXPECT_FALSE(out.value.has_value());
  scheduler.advance(1ms);
  EXPECT_EQ(out.value, false);
  // The held call may now go on to its queued true, but the result was already given and must not
  // change.
  stuck.open();
  EXPECT_EQ(out.value, false);
}

TEST(RemoteMeditechBridgeTest, HasNoInterceptionAndAnswersFalse) {
  // Takes no channel and no scheduler, and the answer is there at once.
  app::RemoteMeditechFieldNavigationBridge bridge([](auto) { return std::shared_ptr<void>(); });
  Finished out;
  auto running = into(bridge.setFieldNavigationIntercept({FieldNavigationKeys{}, true}), &out);
  EXPECT_EQ(out.value, false);
}

}  // namespace
