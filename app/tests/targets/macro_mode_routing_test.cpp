/*
 * Checks where macro mode and key presses are sent, and what comes back as a bool. A router picks
 * a target through a callback and remembers it between on and off; the local variant turns channel
 * replies into true or false; the Citrix variant chooses between the remote session and the
 * MEDITECH target by a focus flag. Recording targets and a scripted channel show who was called,
 * and an empty call list proves that the other side was left alone. Replies are queued before the
 * call that uses them.
 */
#include "app/targets/macro_mode_routing.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/targets/scripted_channel.h"

namespace {

using app::test::ScriptedChannel;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

class RecordingTarget : public app::MacroModeTarget {
 public:
  QCoro::Task<bool> setMacroMode(bool active) override {
    calls.push_back(active);
    co_return answer;
  }
  std::vector<bool> calls;
  bool answer = true;
};

// Needs a task that ends without suspending. The watcher captures nothing and gets its task and
// result pointer as parameters, which the coroutine keeps in its own frame.
bool run(QCoro::Task<bool> task) {
  std::optional<bool> out;
  auto watcher = [](QCoro::Task<bool> t, std::optional<bool>* o) -> QCoro::Task<> { *o = co_await std::move(t); };
  auto running = watcher(std::move(task), &out);
  EXPECT_TRUE(out.has_value()) << "the fakes answer at once";
  return out.value_or(false);
}

TEST(TextDatasourceRouterTest, TheOffReachesTheDatasourceThatGotTheOn) {
  RecordingTarget browser;
  RecordingTarget local;
  app::MacroModeTarget* current = &browser;
  // The callback reads current at call time, so changing the pointer stands for a focus change.
  app::TextDatasourceRouter router([&] { return current; });

  EXPECT_TRUE(run(router.setMacroMode(true)));
  current = &local;  // the focus moved into another target
  EXPECT_TRUE(run(router.setMacroMode(false)));
  EXPECT_EQ(browser.calls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(local.calls.empty());
  // The off clears the remembered target; otherwise the next off would go to browser again.
  EXPECT_EQ(router.macroModeDatasource(), nullptr);

  // With nothing remembered the off goes to the current one, and its
  // answer comes back.
  local.answer = false;
  EXPECT_FALSE(run(router.setMacroMode(false)));
  EXPECT_EQ(local.calls, std::vector<bool>{false});
}

// A reply of nullopt is a channel that gave no result, unlike a success that carries no value.
struct ReplyCase {
  const char* name;
  std::optional<MethodResult> reply;
  bool expected;
};

TEST(LocalMacroModeTest, OnlyASuccessfulTrueIsTrue) {
  const std::array cases = {
      ReplyCase{"true", MethodResult::success(ChannelValue(true)), true},
      ReplyCase{"false", MethodResult::success(ChannelValue(false)), false},
      ReplyCase{"null reply", MethodResult::success(), false},
      ReplyCase{"not a boolean", MethodResult::success(ChannelValue("yes")), false},
      ReplyCase{"platform error", MethodResult::error("PlatformException", "hook gone"), false},
      ReplyCase{"not implemented", MethodResult::notImplemented(), false},
      ReplyCase{"no answer", std::nullopt, false},
  };
  for (const ReplyCase& c : cases) {
    // A new channel per case keeps replies and call counts from running over into the next one.
    ScriptedChannel channel;
    channel.replies.push_back(c.reply);
    app::LocalMacroMode local(channel.invoke());
    EXPECT_EQ(run(local.setMacroMode(true)), c.expected) << c.name;
    // Exactly one call, in the failing cases too: the request is not repeated.
    ASSERT_EQ(channel.calls.size(), 1u);
    EXPECT_EQ(channel.calls[0].method, "setMacroMode");
    EXPECT_EQ(channel.calls[0].arguments, ChannelValue(ChannelMap{{"active", ChannelValue(true)}}));
  }
}

class FakeRemoteBridge : public app::RemoteSessionBridge {
 public:
  QCoro::Task<bool> waitUntilReady() override { co_return ready; }
  QCoro::Task<std::optional<MethodResult>> invoke(std::string method, ChannelValue arguments) override {
    // Does not look at ready, so when ready is false an unchanged call count shows that the caller
    // stopped before invoke().
    return channel.invoke()(std::move(method), std::move(arguments));
  }
  bool ready = true;
  ScriptedChannel channel;
};

TEST(CitrixMacroRoutingTest, KeyBatchesGoToTheRemoteSessionWithAltReleased) {
  FakeRemoteBridge bridge;
  app::RemoteSessionDatasource remote(bridge);
  RecordingTarget meditech;
  app::CitrixMacroRouting citrix(remote, meditech);

  // A count of 0 succeeds without contacting the bridge.
  EXPECT_TRUE(run(citrix.simulateKeyPressBatch(9, 0, false, true)));
  EXPECT_TRUE(bridge.channel.calls.empty());

  bridge.channel.replies.push_back(MethodResult::success(ChannelValue(true)));
  // The three presses travel as one message with count 3, not as three calls.
  EXPECT_TRUE(run(citrix.simulateKeyPressBatch(9, 3, false, true)));
  ASSERT_EQ(bridge.channel.calls.size(), 1u);
  EXPECT_EQ(bridge.channel.calls[0].method, "simulateKeyPress");
  EXPECT_EQ(bridge.channel.calls[0].arguments,
            ChannelValue(ChannelMap{{"vkCode", ChannelValue(std::int64_t{9})},
                                    {"ctrl", ChannelValue(false)},
                                    {"shift", ChannelValue(true)},
                                    {"alt", ChannelValue(false)},
                                    {"count", ChannelValue(std::int64_t{3})}}));

  // A bridge that is not ready gives false, and the count stays at the 1 of the call before.
  bridge.ready = false;
  EXPECT_FALSE(run(citrix.simulateKeyPressBatch(9, 1, false, false)));
  EXPECT_EQ(bridge.channel.calls.size(), 1u);
}

TEST(CitrixMacroRoutingTest, MacroModeFollowsTheMeditechFocus) {
  FakeRemoteBridge bridge;
  app::RemoteSessionDatasource remote(bridge);
  RecordingTarget meditech;
  app::CitrixMacroRouting citrix(remote, meditech);

  citrix.setMeditechFocused(true);
  EXPECT_TRUE(run(citrix.setMacroMode(true)));
  EXPECT_EQ(meditech.calls, std::vector<bool>{true});
  EXPECT_TRUE(bridge.channel.calls.empty());

  // The focus moves between on and off. Unlike with the router above, the off goes by the focus of
  // the moment: the remote session gets it, although the on went to meditech.
  citrix.setMeditechFocused(false);
  bridge.channel.replies.push_back(MethodResult::success(ChannelValue(true)));
  EXPECT_TRUE(run(citrix.setMacroMode(false)));
  ASSERT_EQ(bridge.channel.calls.size(), 1u);
  EXPECT_EQ(bridge.channel.calls[0].method, "setMacroMode");
}

}  // namespace
