// The EHR targets as the program wires them, over the desktop program's
// channels: a MEDITECH control focused in the browser in front moves the
// dictation target to the MEDITECH bridge through the tracker, the
// foreground read and the routing; another program in front moves it back
// to local fields.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/targets/ehr_target_world.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/channel/method_channel.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// The desktop program's end of one channel, answering by method name.
class DesktopEnd {
 public:
  DesktopEnd(uiruntime::Messenger& messenger, std::string_view name,
             std::function<MethodResult(const uiruntime::MethodCall&)> answer)
      : channel_(messenger, uiruntime::MessengerSide::Host, std::string(name)) {
    channel_.setMethodCallHandler([this, answer = std::move(answer)](uiruntime::MethodCall call,
                                                                    uiruntime::MethodReply reply) {
      methods.push_back(call.method);
      reply.send(answer(call));
    });
  }
  QCoro::Task<std::optional<MethodResult>> invoke(std::string method, ChannelMap arguments) {
    return channel_.invoke(std::move(method), ChannelValue(std::move(arguments)));
  }
  std::vector<std::string> methods;

 private:
  uiruntime::MethodChannel channel_;
};

struct EhrTargetWorldTest : ::testing::Test {
  uiruntime::Messenger messenger;
  app::test::FakeScheduler scheduler;
  app::test::RecordedLogging logging;
  std::string foregroundExe = "chromium";
  DesktopEnd automation{messenger, app::LocalTextDatasource::kChannel, [this](const uiruntime::MethodCall& call) {
                          if (call.method == "getForegroundApp") {
                            return MethodResult::success(ChannelValue(ChannelMap{
                                {"exe", foregroundExe}, {"documentKey", "doc-1"}, {"windowId", "0x40001"}}));
                          }
                          if (call.method == "setFocusWatchEnabled") return MethodResult::success(true);
                          return MethodResult::notImplemented();
                        }};
  DesktopEnd meditech{messenger, app::meditech::NativeMeditechBridge::kChannel, [](const uiruntime::MethodCall& call) {
                        if (call.method == "meditechGetCurrentControl") return MethodResult::success("ctl-3");
                        return MethodResult::notImplemented();
                      }};
  DesktopEnd citrix{messenger, app::CitrixChannel::kChannel, [](const uiruntime::MethodCall& call) {
                      if (call.method == "isAvailable") return MethodResult::success(false);
                      return MethodResult::notImplemented();
                    }};
  std::shared_ptr<app::LocalTextDatasource> local = app::hostTextDatasource(messenger, &logging.service);
  std::unique_ptr<app::EhrTargetWorld> held = std::make_unique<app::EhrTargetWorld>(app::EhrTargetWorldDeps{
      .messenger = &messenger, .scheduler = scheduler, .logging = logging.service, .local = *local});
  app::EhrTargetWorld& world = *held;

  // The target switches the desktop program's focus watch off as it goes;
  // the switch is answered before the channels close.
  void TearDown() override {
    held.reset();
    EXPECT_TRUE(app::test::waitUntil([&] { return !local->focusWatchConfirmed(); }));
  }

  app::TextAutomationMode mode() { return world.target().state()->mode; }
  void report(std::string method, ChannelMap arguments) {
    ASSERT_TRUE(app::test::runTask(meditech.invoke(std::move(method), std::move(arguments))).has_value());
  }
};

TEST_F(EhrTargetWorldTest, AMeditechFocusInTheBrowserInFrontRoutesToTheBridgeAndAnotherProgramBackToLocal) {
  world.start();
  ASSERT_TRUE(world.started());
  EXPECT_EQ(mode(), app::TextAutomationMode::local);

  // (No connection report: it would start the tracker's probes, which
  // wait on the clock beyond the test.)
  EXPECT_FALSE(world.dictationProbe().needsStartProbe()) << "no bridge connected";
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }))
      << "the focus never routed to the bridge";
  EXPECT_FALSE(world.dictationProbe().needsStartProbe());
  EXPECT_NE(std::find(automation.methods.begin(), automation.methods.end(), "getForegroundApp"),
            automation.methods.end());
  EXPECT_EQ(world.target().heartbeatSummary().rfind("mode=meditech_bridge, attached=true, useBridge=true", 0), 0u)
      << world.target().heartbeatSummary();

  // The user brings another program to the front: the next look at the
  // foreground (every 2 s while the field is focused) leaves the bridge.
  foregroundExe = "gtk_field";
  scheduler.advance(app::DareduzivTarget::kForegroundPeriod);
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::local; }))
      << world.target().heartbeatSummary();
  EXPECT_NE(world.target().heartbeatSummary().find("reason=foreground_app_left"), std::string::npos);
}

TEST_F(EhrTargetWorldTest, AFocusWhileAnotherProgramIsInFrontStaysLocal) {
  foregroundExe = "gtk_field";
  world.start();
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] {
    return world.target().heartbeatSummary().find("reason=foreground_app_left") != std::string::npos;
  })) << world.target().heartbeatSummary();
  EXPECT_EQ(mode(), app::TextAutomationMode::local);
}

}  // namespace
