#include "runner/overlay/overlay_host_channel.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/overlay/overlay_relay.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

// The windows' side, recording what the channel asks of it.
class RecordingWindows : public runner::OverlayWindowCalls {
 public:
  MethodResult handleWindowCall(const MethodCall& call) override {
    calls.push_back(call.method);
    return MethodResult::success(ChannelValue("window"));
  }
  void UpdateOverlayWindowRegion() override { calls.emplace_back("region"); }
  void setPadPanelShown(bool shown) override { calls.emplace_back(shown ? "pad shown" : "pad gone"); }
  std::vector<std::string> calls;
};

// The main engine calling the host, and an overlay engine recording its
// control channel's calls.
class OverlayHostChannelTest : public ::testing::Test {
 protected:
  OverlayHostChannelTest() {
    overlay_side_.setMethodCallHandler([this](MethodCall call, uiruntime::MethodReply reply) {
      received_.push_back(std::move(call));
      reply.send(MethodResult::success());
    });
  }

  std::optional<MethodResult> call(const char* method, ChannelValue arguments = {}) {
    auto answer = uiruntime::testing::awaitTask(main_side_.invoke(method, std::move(arguments)));
    if (!answer) return std::nullopt;
    return *answer;
  }

  void createOverlayEngine() { state_.control = &control_; }

  runner::OverlayHostState state_;
  uiruntime::Messenger main_;
  runner::OverlayHostChannel host_{main_, state_};
  uiruntime::MethodChannel main_side_{main_, uiruntime::MessengerSide::Engine, runner::kNativeOverlayHostChannel};
  uiruntime::Messenger overlay_;
  uiruntime::MethodChannel control_{overlay_, uiruntime::MessengerSide::Host, runner::kOverlayControlChannel};
  uiruntime::MethodChannel overlay_side_{overlay_, uiruntime::MessengerSide::Engine, runner::kOverlayControlChannel};
  std::vector<MethodCall> received_;
};

TEST_F(OverlayHostChannelTest, PushesReachTheOverlayInOrderOnceItsEngineExists) {
  // Before the overlay engine exists the pushes are answered and dropped.
  EXPECT_EQ(call("setOverlayError", ChannelValue(ChannelMap{{"message", "early"}})), MethodResult::success());
  createOverlayEngine();
  EXPECT_EQ(call("setOverlayRecording", ChannelValue(ChannelMap{{"recording", false}})), MethodResult::success());
  EXPECT_EQ(call("setOverlayError", ChannelValue(ChannelMap{{"message", ""}})), MethodResult::success());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return received_.size() >= 3; }));
  const std::vector<MethodCall> expected{
      {"setRecordingState", ChannelValue(ChannelMap{{"recording", false}})},
      {"updateAmplitude", ChannelValue(ChannelMap{{"amplitude", 0.0}})},
      {"setErrorMessage", ChannelValue(ChannelMap{{"message", ChannelValue()}})},
  };
  EXPECT_EQ(received_, expected);
}

TEST_F(OverlayHostChannelTest, UnknownNamesAreNotImplemented) {
  createOverlayEngine();
  EXPECT_EQ(call("overlayDiagnostics"), MethodResult::notImplemented());
  EXPECT_EQ(call("setOverlayOpacity", ChannelValue(ChannelMap{{"alpha", 10.0}})), MethodResult::notImplemented());
}

TEST_F(OverlayHostChannelTest, ScratchpadHeaderSetsTheEhrModeAndTransferSwitchesTheClip) {
  RecordingWindows windows;
  host_.setWindowCalls(&windows);
  struct Case {
    ChannelMap flow;
    bool before;
    bool after;
  };
  const Case cases[] = {
      {{{"headerLabel", "Scratchpad"}, {"ehrScratchpad", true}}, false, true},
      {{{"headerLabel", "Pill"}, {"ehrScratchpad", false}}, true, true},
      {{{"headerLabel", "Scratchpad"}}, true, false},
  };
  for (const Case& c : cases) {
    state_.ehr_scratchpad_mode = c.before;
    EXPECT_EQ(call("setOverlayFlowState", ChannelValue(c.flow)), MethodResult::success());
    EXPECT_EQ(state_.ehr_scratchpad_mode, c.after);
  }
  EXPECT_EQ(call("setScratchpadTransferring", ChannelValue(ChannelMap{{"active", true}})), MethodResult::success());
  EXPECT_TRUE(state_.transfer_region);
  EXPECT_EQ(call("showOverlay"), MethodResult::success(ChannelValue("window")));
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"region", "showOverlay"}));
}

// The pad's panel shows while the header is "Scratchpad" (kept through a
// state that names none) and the flow pending or recording, with no
// transfer running: the windows hear each change once.
TEST_F(OverlayHostChannelTest, ThePadPanelIsToldAsTheFlowStateShowsAndHidesIt) {
  RecordingWindows windows;
  host_.setWindowCalls(&windows);
  struct Step {
    const char* method;
    ChannelMap arguments;
    std::vector<std::string> heard;
  };
  const std::vector<Step> steps = {
      {"setOverlayFlowState", {{"flowState", "recording"}, {"headerLabel", "Dareduziv"}}, {}},
      {"setOverlayFlowState", {{"flowState", "pending"}, {"headerLabel", "Scratchpad"}}, {"pad shown"}},
      {"setOverlayFlowState", {{"flowState", "recording"}}, {}},
      {"setScratchpadTransferring", {{"active", true}}, {"region", "pad gone"}},
      {"setScratchpadTransferring", {{"active", false}}, {"region", "pad shown"}},
      {"setOverlayFlowState", {{"flowState", "processing"}}, {"pad gone"}},
      {"setOverlayFlowState", {{"flowState", "recording"}}, {"pad shown"}},
      {"setOverlayFlowState", {{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}}, {"pad gone"}},
  };
  for (const Step& step : steps) {
    windows.calls.clear();
    EXPECT_EQ(call(step.method, ChannelValue(step.arguments)), MethodResult::success());
    EXPECT_EQ(windows.calls, step.heard) << step.method;
  }
}

TEST_F(OverlayHostChannelTest, WithoutWindowsTheOverlayCannotBeCreated) {
  EXPECT_EQ(call("createOverlayEngine", ChannelValue(ChannelMap{{"width", 300.0}})),
            MethodResult::error("CREATE_FAILED", "Failed to create overlay engine"));
  EXPECT_EQ(call("hideOverlay"), MethodResult::success());
}

}  // namespace
