#include "uiruntime/channel/method_channel.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/channel/channel_args.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::Engine;
using uiruntime::MessengerSide;
using uiruntime::MethodCall;
using uiruntime::MethodChannel;
using uiruntime::MethodReply;
using uiruntime::MethodResult;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

std::unique_ptr<Engine> makeEngine(std::string name) {
  return std::make_unique<Engine>(Engine::Options{std::move(name), {}, nullptr});
}

// Answers every call with its own method name and arguments, and records it.
struct Echo {
  std::vector<MethodCall> calls;
  uiruntime::MethodHandler handler() {
    return [this](MethodCall call, MethodReply reply) {
      calls.push_back(call);
      reply.send(MethodResult::success(ChannelMap{{"method", call.method}, {"arguments", call.arguments}}));
    };
  }
};

// The answer of a call, waited for on the loop; nullopt is "no answer".
// The test fails when the call does not complete in time.
std::optional<MethodResult> answerOf(QCoro::Task<std::optional<MethodResult>> task) {
  auto completed = awaitTask(std::move(task));
  if (!completed) {
    ADD_FAILURE() << "the call did not complete in time";
    return std::nullopt;
  }
  return *completed;
}

MethodResult echoOf(const std::string& method, ChannelValue arguments) {
  return MethodResult::success(ChannelMap{{"method", method}, {"arguments", std::move(arguments)}});
}

TEST(MethodChannels, HostAndEngineCallEachOtherThroughTheEventLoop) {
  auto engine = makeEngine("main");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "com.ovelin/single_instance");
  MethodChannel module(engine->messenger(), MessengerSide::Engine, "com.ovelin/single_instance");
  Echo host_side;
  Echo module_side;
  host.setMethodCallHandler(host_side.handler());
  module.setMethodCallHandler(module_side.handler());

  auto to_module = host.invoke("ping", std::int32_t{1});
  auto to_host = module.invoke("markQuitting");
  // Nothing is delivered inside the call itself.
  EXPECT_TRUE(module_side.calls.empty());
  EXPECT_TRUE(host_side.calls.empty());

  EXPECT_EQ(answerOf(std::move(to_module)), echoOf("ping", std::int32_t{1}));
  EXPECT_EQ(answerOf(std::move(to_host)), echoOf("markQuitting", {}));
  ASSERT_EQ(module_side.calls.size(), 1u);
  ASSERT_EQ(host_side.calls.size(), 1u);
}

// Forwards `call` on `to` and answers `reply` with what comes back.
QCoro::Task<> relay(const MethodChannel& to, MethodCall call, MethodReply reply) {
  auto result = co_await to.invoke(std::move(call.method), std::move(call.arguments));
  if (result) reply.send(std::move(*result));
}

TEST(MethodChannels, TheHostRelaysACallFromOneEngineToAnother) {
  auto overlay = makeEngine("overlay");
  auto main = makeEngine("main");
  MethodChannel overlay_actions(overlay->messenger(), MessengerSide::Engine, "com.lumora/overlay_actions");
  MethodChannel host_actions(overlay->messenger(), MessengerSide::Host, "com.lumora/overlay_actions");
  MethodChannel host_to_main(main->messenger(), MessengerSide::Host, "com.ovelin/ui_automation");
  MethodChannel main_side(main->messenger(), MessengerSide::Engine, "com.ovelin/ui_automation");
  Echo main_echo;
  main_side.setMethodCallHandler(main_echo.handler());
  host_actions.setMethodCallHandler([&](MethodCall call, MethodReply reply) {
    // The relay awaits the main engine and answers the overlay afterwards.
    relay(host_to_main, std::move(call), std::move(reply));
  });

  EXPECT_EQ(answerOf(overlay_actions.invoke("startDareduziv", ChannelMap{{"source", "overlay"}})),
            echoOf("startDareduziv", ChannelMap{{"source", "overlay"}}));
}

// Calls "tick" with {"seq": seq} and appends the answer's seq to `answers`.
QCoro::Task<> invokeTick(const MethodChannel& channel, std::int32_t seq, std::vector<std::int32_t>& answers) {
  // Built before the co_await: g++ 12 cannot keep a braced list's array in a
  // coroutine frame.
  ChannelMap arguments{{"seq", seq}};
  auto result = co_await channel.invoke("tick", std::move(arguments));
  answers.push_back(result ? uiruntime::ReadMapInt(result->value().map(), "seq", -1) : -1);
}

TEST(MethodChannels, CallsArriveInTheOrderTheyWereSentAcrossEngines) {
  auto first = makeEngine("main");
  auto second = makeEngine("overlay");
  MethodChannel to_first(first->messenger(), MessengerSide::Host, "c");
  MethodChannel to_second(second->messenger(), MessengerSide::Host, "c");
  MethodChannel first_side(first->messenger(), MessengerSide::Engine, "c");
  MethodChannel second_side(second->messenger(), MessengerSide::Engine, "c");
  std::vector<std::int32_t> arrived;
  auto record = [&](MethodCall call, MethodReply reply) {
    arrived.push_back(uiruntime::ReadMapInt(uiruntime::ArgumentMap(call.arguments), "seq", -1));
    reply.send(MethodResult::success(call.arguments));
  };
  first_side.setMethodCallHandler(record);
  second_side.setMethodCallHandler(record);

  constexpr std::int32_t kCalls = 60;
  std::vector<std::int32_t> answered;
  std::vector<QCoro::Task<>> waits;
  for (std::int32_t seq = 0; seq < kCalls; ++seq) {
    const MethodChannel& to = seq % 3 == 0 ? to_second : to_first;
    if (seq % 2 == 0) {
      to.send("tick", ChannelMap{{"seq", seq}});
      answered.push_back(seq);
      continue;
    }
    waits.push_back(invokeTick(to, seq, answered));
  }
  ASSERT_TRUE(waitUntil([&] { return arrived.size() == kCalls && answered.size() == kCalls; }));
  std::vector<std::int32_t> in_order;
  for (std::int32_t seq = 0; seq < kCalls; ++seq) in_order.push_back(seq);
  EXPECT_EQ(arrived, in_order);
  // The awaited answers come back in the order of their calls as well.
  std::vector<std::int32_t> awaited;
  for (std::int32_t seq : answered) {
    if (seq % 2 == 1) awaited.push_back(seq);
  }
  EXPECT_TRUE(std::is_sorted(awaited.begin(), awaited.end()));
}

TEST(MethodChannels, ArgumentsAndAnswersAreCopies) {
  auto engine = makeEngine("main");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "c");
  MethodChannel module(engine->messenger(), MessengerSide::Engine, "c");
  ChannelValue kept_by_handler;
  ChannelValue answer = ChannelMap{{"width", 300.0}};
  module.setMethodCallHandler([&](MethodCall call, MethodReply reply) {
    kept_by_handler = call.arguments;
    reply.send(MethodResult::success(answer));
    // Changing its own value after answering changes nothing for the caller.
    answer.get<ChannelMap>()->set("width", 1.0);
  });

  ChannelValue sent = ChannelMap{{"label", "first"}};
  auto task = host.invoke("show", sent);
  sent.get<ChannelMap>()->set("label", "changed by the caller");

  EXPECT_EQ(answerOf(std::move(task)), MethodResult::success(ChannelMap{{"width", 300.0}}));
  EXPECT_EQ(kept_by_handler, ChannelValue(ChannelMap{{"label", "first"}}));
}

TEST(MethodChannels, ACallToAGoneEngineIsRefusedAtTheCallerAndNeverDelivered) {
  auto engine = makeEngine("overlay");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "com.lumora/overlay_control");
  int delivered = 0;
  auto module = std::make_unique<MethodChannel>(engine->messenger(), MessengerSide::Engine,
                                                "com.lumora/overlay_control");
  module->setMethodCallHandler([&](MethodCall, MethodReply reply) {
    ++delivered;
    reply.send(MethodResult::success());
  });
  ASSERT_TRUE(host.isConnected());
  engine.reset();

  EXPECT_FALSE(host.isConnected());
  EXPECT_FALSE(host.send("hideOverlay"));
  auto task = host.invoke("showOverlay");
  EXPECT_TRUE(task.isReady());
  EXPECT_EQ(answerOf(std::move(task)), std::nullopt);
  uiruntime::testing::drainEvents();
  EXPECT_EQ(delivered, 0);
}

TEST(MethodChannels, ACallInFlightWhenTheEngineGoesGetsNoAnswer) {
  auto engine = makeEngine("tour_card");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "c");
  MethodChannel module(engine->messenger(), MessengerSide::Engine, "c");
  int delivered = 0;
  module.setMethodCallHandler([&](MethodCall, MethodReply) { ++delivered; });

  auto task = host.invoke("setTourCard");
  EXPECT_FALSE(task.isReady());
  engine.reset();
  // Settled inside the engine's end, not later from the loop, when the
  // caller's world may be gone.
  EXPECT_TRUE(task.isReady());
  EXPECT_EQ(answerOf(std::move(task)), std::nullopt);
  EXPECT_EQ(delivered, 0);
}

TEST(MethodChannels, AnAnswerNotYetResumedWhenTheEngineGoesReachesItsCallerAtOnce) {
  auto engine = makeEngine("main");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "c");
  MethodChannel module(engine->messenger(), MessengerSide::Engine, "c");
  std::optional<MethodReply> kept;
  module.setMethodCallHandler([&](MethodCall, MethodReply reply) { kept = std::move(reply); });
  auto task = host.invoke("size");
  ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
  // Answered; the caller's resumption is queued on the loop.
  kept->send(MethodResult::success(std::int32_t{7}));
  ASSERT_FALSE(task.isReady());
  engine.reset();
  EXPECT_TRUE(task.isReady());
  EXPECT_EQ(answerOf(std::move(task)), MethodResult::success(std::int32_t{7}));
}

TEST(MethodChannels, AnswersOfHandlersThatAreMissingLateOrLost) {
  auto engine = makeEngine("main");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "late");
  MethodChannel module(engine->messenger(), MessengerSide::Engine, "late");
  MethodChannel unknown(engine->messenger(), MessengerSide::Host, "nobody/listens");
  MethodChannel losing(engine->messenger(), MessengerSide::Host, "lost");
  MethodChannel loser(engine->messenger(), MessengerSide::Engine, "lost");
  std::optional<MethodReply> kept;
  module.setMethodCallHandler([&](MethodCall, MethodReply reply) { kept = std::move(reply); });
  loser.setMethodCallHandler([](MethodCall, MethodReply) {});

  EXPECT_EQ(answerOf(unknown.invoke("anything")), MethodResult::notImplemented());
  EXPECT_EQ(answerOf(losing.invoke("dropped")), std::nullopt);

  auto late = host.invoke("answerLater");
  ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
  EXPECT_FALSE(late.isReady());
  kept->send(MethodResult::error("UNAVAILABLE", "not yet"));
  kept->send(MethodResult::success());  // a second answer is ignored
  EXPECT_EQ(answerOf(std::move(late)), MethodResult::error("UNAVAILABLE", "not yet"));
}

TEST(MethodChannels, ANewerChannelOfTheSameNameReplacesTheHandler) {
  auto engine = makeEngine("main");
  MethodChannel host(engine->messenger(), MessengerSide::Host, "com.ovelin/single_instance");
  auto older = std::make_unique<MethodChannel>(engine->messenger(), MessengerSide::Engine,
                                               "com.ovelin/single_instance");
  older->setMethodCallHandler([](MethodCall, MethodReply reply) { reply.send(MethodResult::success("older")); });
  MethodChannel newer(engine->messenger(), MessengerSide::Engine, "com.ovelin/single_instance");
  newer.setMethodCallHandler([](MethodCall, MethodReply reply) { reply.send(MethodResult::success("newer")); });
  older.reset();

  EXPECT_EQ(answerOf(host.invoke("which")), MethodResult::success("newer"));
}

}  // namespace
