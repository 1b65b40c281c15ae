#include "runner/overlay/overlay_action_handler.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/overlay/overlay_relay.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;

// The main engine's side of its overlay channel, recording what reaches it.
class OverlayActionHandlerTest : public ::testing::Test {
 protected:
  OverlayActionHandlerTest() {
    main_engine_side_.setMethodCallHandler([this](MethodCall call, uiruntime::MethodReply reply) {
      received_.push_back(std::move(call));
      reply.send(uiruntime::MethodResult::success());
    });
    handler_.setMainChannel(&host_side_);
    tasks_.attachWindow();
  }

  // Forwards run from the queue; what they send is delivered later still.
  void forwardAndDrain(const char* method, ChannelValue argument) {
    handler_.ForwardOverlayActionToMain(method, std::move(argument));
    EXPECT_TRUE(received_.empty()) << "the forward must wait for the current message";
    tasks_.DrainUiTasks();
  }

  runner::testing::CapturedLog log_;
  std::atomic<bool> main_teardown_{false};
  std::atomic<bool> overlay_tearing_down_{false};
  uiruntime::UiTaskQueue tasks_{main_teardown_, [](const char*) {}};
  uiruntime::Messenger messenger_;
  uiruntime::MethodChannel host_side_{messenger_, uiruntime::MessengerSide::Host, runner::kNativeOverlayHostChannel};
  uiruntime::MethodChannel main_engine_side_{messenger_, uiruntime::MessengerSide::Engine,
                                             runner::kNativeOverlayHostChannel};
  runner::OverlayActionHandler handler_{tasks_, main_teardown_, overlay_tearing_down_, log_.log()};
  std::vector<MethodCall> received_;
};

TEST_F(OverlayActionHandlerTest, AnActionReachesTheMainEngineUnchangedAfterTheCurrentMessage) {
  const ChannelMap argument{{"source", "pill"}, {"count", std::int32_t{2}}};
  forwardAndDrain("startDareduziv", ChannelValue(argument));
  forwardAndDrain("overlayMinimized", ChannelValue());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return received_.size() == 2; }));
  EXPECT_EQ(received_[0], (MethodCall{"startDareduziv", ChannelValue(argument)}));
  EXPECT_EQ(received_[1], (MethodCall{"overlayMinimized", ChannelValue()}));
}

TEST_F(OverlayActionHandlerTest, AForwardQueuedBeforeATeardownIsDroppedWithItsReason) {
  struct Case {
    const char* name;
    bool main_teardown;
    bool overlay_teardown;
    bool main_channel;
    const char* line;
  };
  const Case cases[] = {
      {"main window teardown", true, false, true,
       "[Overlay] Skipping action \"startDareduziv\" because main window teardown is active"},
      {"overlay teardown", false, true, true,
       "[Overlay] Skipping action \"startDareduziv\" because overlay teardown is active"},
      {"no main channel", false, false, false,
       "[Overlay] Skipping action \"startDareduziv\" because main overlay channel is null"},
  };
  for (const Case& c : cases) {
    handler_.setMainChannel(&host_side_);
    handler_.ForwardOverlayActionToMain("startDareduziv", ChannelValue());
    // The state changes between the queueing and the run.
    overlay_tearing_down_ = c.overlay_teardown;
    if (!c.main_channel) handler_.setMainChannel(nullptr);
    // The queue drops its tasks itself once the main window tears down; the
    // forward's own check covers a task already taken for running.
    main_teardown_ = c.main_teardown;
    tasks_.DrainUiTasks();
    main_teardown_ = false;
    overlay_tearing_down_ = false;
    if (!c.main_teardown) {
      EXPECT_TRUE(log_.contains(c.line)) << c.name;
    }
  }
  // A forward that is let through proves the dropped ones had their chance.
  handler_.setMainChannel(&host_side_);
  forwardAndDrain("overlayMinimized", ChannelValue());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !received_.empty(); }));
  EXPECT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_.front().method, "overlayMinimized");
}

}  // namespace
