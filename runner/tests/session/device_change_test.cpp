#include "runner/session/device_change.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runner/session/focus_hooks.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::DeviceChangeNotifier;
using runner::testing::CapturedLog;
using uiruntime::testing::waitUntil;

// A timer the test ends by hand; it counts its restarts.
class ManualTimer : public runner::DebounceTimer {
 public:
  struct State {
    int restarts = 0;
    bool running = false;
    std::chrono::milliseconds delay{0};
    std::function<void()> fired;
  };
  explicit ManualTimer(State& state) : state_(state) {}
  void restart(std::chrono::milliseconds delay, std::function<void()> fired) override {
    ++state_.restarts;
    state_.running = true;
    state_.delay = delay;
    state_.fired = std::move(fired);
  }
  void stop() override { state_.running = false; }

 private:
  State& state_;
};

// The module's end of "com.ovelin/ui_automation", recording what arrives.
class ModuleSide {
 public:
  ModuleSide()
      : engine_(uiruntime::Engine::Options{"main", {}, nullptr}),
        host_(engine_.messenger(), uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"),
        module_(engine_.messenger(), uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation") {
    module_.setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      calls.push_back(std::move(call));
      reply.send(uiruntime::MethodResult::success());
    });
  }
  const uiruntime::MethodChannel& hostChannel() const { return host_; }

  std::vector<uiruntime::MethodCall> calls;

 private:
  uiruntime::Engine engine_;
  uiruntime::MethodChannel host_;
  uiruntime::MethodChannel module_;
};

class DeviceChangeTest : public ::testing::Test {
 protected:
  DeviceChangeTest() : notifier_(log_.log(), std::make_unique<ManualTimer>(timer_)) {
    notifier_.setReEnumeration([this] { ++re_enumerations_; });
  }

  // The wait ends, as the real timer would end it.
  void fire() {
    ASSERT_TRUE(timer_.running);
    timer_.running = false;
    timer_.fired();
  }

  CapturedLog log_;
  ManualTimer::State timer_;
  int re_enumerations_ = 0;
  DeviceChangeNotifier notifier_;
};

TEST_F(DeviceChangeTest, ABurstOfChangesBecomesOneNotificationWithTheNextSequenceNumber) {
  ModuleSide module;
  notifier_.setChannel(&module.hostChannel());
  for (int n = 0; n < 3; ++n) notifier_.onDevNodesChanged();
  EXPECT_EQ(timer_.restarts, 3);
  EXPECT_EQ(timer_.delay, std::chrono::milliseconds(800));
  EXPECT_EQ(re_enumerations_, 0);
  fire();
  notifier_.onDevNodesChanged();
  fire();

  ASSERT_TRUE(waitUntil([&] { return module.calls.size() == 2; }));
  EXPECT_EQ(re_enumerations_, 2);
  for (std::int32_t seq = 1; seq <= 2; ++seq) {
    const auto& call = module.calls[static_cast<std::size_t>(seq - 1)];
    EXPECT_EQ(call.method, "onAudioDevicesChanged");
    EXPECT_EQ(call.arguments, uiruntime::ChannelValue(uiruntime::ChannelMap{{"deviceChangeSeq", seq}}));
  }
  EXPECT_TRUE(log_.contains("[DeviceChange] DBT_DEVNODES_CHANGED \u2014 (re)starting debounce timer (800 ms)"));
  EXPECT_TRUE(log_.contains("[DeviceChange] Debounce complete \u2014 re-enumerating devices"));
  EXPECT_TRUE(log_.contains("[DeviceChange] Notifying Skein of audio device change"));
}

TEST_F(DeviceChangeTest, WithoutAChannelTheDevicesAreStillReEnumerated) {
  notifier_.onDevNodesChanged();
  fire();
  EXPECT_EQ(re_enumerations_, 1);
  EXPECT_EQ(notifier_.sequence(), 0);
  EXPECT_FALSE(log_.contains("Notifying"));

  notifier_.onDevNodesChanged();
  notifier_.stop();
  EXPECT_FALSE(timer_.running);
}

TEST(FocusChanges, AFocusEventReachesTheModuleUntilTheTeardown) {
  ModuleSide module;
  std::atomic<bool> teardown{false};
  runner::FocusChangeForwarder forwarder(teardown);
  forwarder.onFocusEvent();  // no channel yet
  forwarder.setChannel(&module.hostChannel());
  forwarder.onFocusEvent();
  forwarder.onFocusEvent();
  teardown = true;
  forwarder.onFocusEvent();
  ASSERT_TRUE(waitUntil([&] { return module.calls.size() >= 2; }));
  uiruntime::testing::drainEvents();
  ASSERT_EQ(module.calls.size(), 2u);
  EXPECT_EQ(module.calls[0], (uiruntime::MethodCall{"onFocusChanged", {}}));

  CapturedLog log;
  runner::NullFocusHooks hooks(log.log());
  hooks.InstallFocusHooks([] {});
  hooks.UninstallFocusHooks();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[FocusHook] Focus hooks: object=(nil) foreground=(nil)",
                                                   "[FocusHook] Focus hooks uninstalled"}));
}

}  // namespace
