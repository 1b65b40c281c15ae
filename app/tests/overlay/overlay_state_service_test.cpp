#include "app/overlay/view/overlay_state_service.h"

#include <gtest/gtest.h>

#include "app/overlay/view/overlay_control_handler.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/store/db/support/run_task.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

struct State : ::testing::Test {
  State() {
    state.listen([this] { ++notified; });
  }
  void relay(std::string method, ChannelValue arguments = {}) {
    handler.handle(uiruntime::MethodCall{std::move(method), std::move(arguments)});
  }

  app::test::FakeScheduler clock;
  app::OverlayStateService state{clock, [this] { return clock.now(); }};
  std::vector<std::optional<app::OverlayPlacement>> replaced;
  std::vector<std::pair<app::OverlayView, app::OverlayPlacement>> committed;
  app::OverlayControlHandler handler{
      state,
      {.replace = [this](std::optional<app::OverlayPlacement> pill,
                         std::optional<app::OverlayPlacement> pad) { replaced = {pill, pad}; },
       .commit = [this](app::OverlayView view, const app::OverlayPlacement& p) { committed.emplace_back(view, p); }}};
  int notified = 0;
};

TEST_F(State, SmallAmplitudeStepsAreNotKept) {
  relay("updateAmplitude", ChannelMap{{"amplitude", 0.3}});
  const int before = notified;
  relay("updateAmplitude", ChannelMap{{"amplitude", 0.305}});
  EXPECT_EQ(state.amplitude(), 0.3);
  EXPECT_EQ(notified, before);
  relay("updateAmplitude", ChannelMap{{"amplitude", std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_EQ(state.amplitude(), 0.0);
}

TEST_F(State, TheRecordingDisplayAndItsProcessingFlag) {
  relay("setProcessingState", ChannelMap{{"processing", true}, {"label", "Working"}});
  relay("setRecordingState", ChannelMap{{"recording", false}});  // already a sliver
  EXPECT_TRUE(state.processing());
  EXPECT_EQ(state.processingLabel(), std::optional<std::string>("Working"));
  relay("setRecordingState", ChannelMap{{"recording", true}});
  EXPECT_FALSE(state.processing());
  EXPECT_EQ(state.recordingDisplay(), app::OverlayRecordingDisplay::recording);
  relay("updateAmplitude", ChannelMap{{"amplitude", 0.8}});
  relay("setRecordingState", ChannelMap{{"recording", "yes"}});
  EXPECT_EQ(state.recordingDisplay(), app::OverlayRecordingDisplay::sliver);
  EXPECT_EQ(state.amplitude(), 0.0);
}

// The style runs are fitted into the text; the selection is kept as it was
// pushed (the views fit it where they draw it).
TEST_F(State, StyleRunsAreClampedToTheTextAndTheSelectionIsKeptAsPushed) {
  relay("updateTranscript",
        ChannelMap{{"text", "hello"},
                   {"selectionStart", 1},
                   {"selectionEnd", 40},
                   {"bufferRevision", 7},
                   {"formatRuns", ChannelList{ChannelValue(ChannelMap{{"start", 2}, {"end", 99}, {"style", 3}}),
                                              ChannelValue(ChannelMap{{"start", 0}, {"end", 1.5}, {"style", 2}})}}});
  EXPECT_EQ(state.styledText(), (std::vector<std::int64_t>{0, 0, 3, 3, 3}));
  EXPECT_EQ(state.selection(), (std::optional<std::pair<std::int64_t, std::int64_t>>({1, 40})));
  EXPECT_EQ(state.bufferRevision(), std::optional<std::int64_t>(7));
  // A relayed update without a selection: none, the revision kept.
  relay("updateTranscript", ChannelMap{{"text", "hi"}, {"selectionStart", -1}, {"selectionEnd", -1},
                                       {"bufferRevision", -1}});
  EXPECT_FALSE(state.selection());
  EXPECT_EQ(state.bufferRevision(), std::optional<std::int64_t>(7));
  EXPECT_FALSE(state.styledText());
}

// A Flow over the open pad that ends on its own leaves the pad open on the
// overlay: only the pad's own close takes it off.
TEST_F(State, AFlowEndingOverThePadLeavesThePadUntilItsCloseComes) {
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"}});
  relay("setFlowState", ChannelMap{{"flowState", "processing"}, {"headerLabel", "Flow"}});
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}});
  EXPECT_EQ(state.view(), app::OverlayView::scratchpad);
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}});
  EXPECT_EQ(state.view(), app::OverlayView::pill);
}

TEST_F(State, AFlowOverThePadComesBackWhenThePadCloses) {
  relay("setFlowState", ChannelMap{{"flowState", "pending"}, {"headerLabel", "Scratchpad"}, {"ehrScratchpad", true}});
  ASSERT_EQ(state.view(), app::OverlayView::scratchpad);
  EXPECT_TRUE(state.ehrScratchpad());
  relay("setFlowState", ChannelMap{{"flowState", "processing"}, {"headerLabel", "Flow"}});
  EXPECT_EQ(state.headerLabel(), std::optional<std::string>("Scratchpad"));
  EXPECT_TRUE(state.padFlowActive());
  EXPECT_EQ(state.padFlowState(), app::FlowOverlayState::processing);
  // The pad without a selection: the text is the pad flow's.
  relay("updateTranscript", ChannelMap{{"text", "flow text"}, {"selectionStart", -1}});
  EXPECT_EQ(state.padFlowText(), U"flow text");
  EXPECT_TRUE(state.transcript().empty());
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}});
  EXPECT_EQ(state.headerLabel(), std::optional<std::string>("Flow"));
  EXPECT_EQ(state.flowState(), app::FlowOverlayState::processing);
  EXPECT_FALSE(state.padFlowActive());
  EXPECT_EQ(state.view(), app::OverlayView::pill);
}

TEST_F(State, LeavingThePadDropsItsOffersAndRecordingClearsTheTranscript) {
  relay("setFlowState", ChannelMap{{"flowState", "pending"}, {"headerLabel", "Scratchpad"}});
  relay("setScratchpadTransferring", ChannelMap{{"active", true}});
  relay("setWarningMessage", ChannelMap{{"message", "Paste failed"}, {"plainTextTransferAvailable", true}});
  relay("setScratchpadTip", ChannelMap{{"message", "Use Transfer"}});
  relay("setFlowState", ChannelMap{{"flowState", "inactive"}, {"headerLabel", "Scratchpad"}});
  EXPECT_FALSE(state.transferring());
  EXPECT_FALSE(state.plainTextTransferOffered());
  EXPECT_FALSE(state.scratchpadTip());
  relay("updateTranscript", ChannelMap{{"text", "old words"}});
  relay("setFlowState", ChannelMap{{"flowState", "recording"}, {"noFieldNoticeSeen", true}});
  EXPECT_TRUE(state.transcript().empty());
  EXPECT_EQ(state.seenNotices().count(std::string(app::kNoFieldNoticeKey)), 1u);
}

// A transfer the main side never got leaves the pad usable again; one it
// took stays in progress until the main side ends it.
TEST_F(State, AFailedTransferRequestLeavesTheTransferringState) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    std::vector<std::string> sent;
    state.setActions([&sent, refused](std::string method,
                                      ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      sent.push_back(method);
      if (refused) co_return uiruntime::MethodResult::error("REFUSED", "the desktop program refused it");
      co_return uiruntime::MethodResult::success();
    });
    relay("setFlowState", ChannelMap{{"flowState", "pending"}, {"headerLabel", "Scratchpad"}});
    relay("setScratchpadTransferring", ChannelMap{{"active", true}});
    ASSERT_TRUE(state.transferring());
    const app::Outcome<app::Unit> outcome = app::test::runTask(state.requestPadTransfer());
    EXPECT_EQ(sent, std::vector<std::string>{"scratchpadTransfer"});
    EXPECT_EQ(outcome.ok(), !refused);
    EXPECT_EQ(state.transferring(), !refused);
    relay("setScratchpadTransferring", ChannelMap{{"active", false}});
  }
}

TEST_F(State, ErrorLinesOutagesAndPlacementsArriveThroughTheHandler) {
  relay("setErrorMessage", ChannelMap{{"message", "No microphone"}});
  EXPECT_EQ(state.error(), std::optional<std::string>("No microphone"));
  clock.advance(3s);
  EXPECT_FALSE(state.error());
  relay("setOutage", ChannelMap{{"message", "Degraded"}, {"isSevere", true}});
  ASSERT_TRUE(state.outage());
  relay("setOutage", ChannelMap{});
  EXPECT_FALSE(state.outage());
  relay("setPlacements", ChannelMap{{"pill", ChannelMap{{"anchor", "bottom"}, {"width", 768.0}, {"height", 384.0}}},
                                    {"scratchpad", ChannelMap{{"anchor", "nowhere"}, {"width", 1.0}, {"height", 1.0}}},
                                    {"defaultWidth", 0.0}});
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_TRUE(replaced[0]);
  EXPECT_FALSE(replaced[1]);
  EXPECT_FALSE(state.defaultWidth());
  // Any number is a default width, a 64-bit integer too.
  relay("setPlacements", ChannelMap{{"defaultWidth", std::int64_t{1536}}});
  EXPECT_EQ(state.defaultWidth(), std::optional<double>(1536.0));
  relay("overlayGeometryCommitted", ChannelMap{{"anchor", "left"}, {"width", 520.0}, {"height", 384.0},
                                               {"view", "scratchpad"}});
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0].first, app::OverlayView::scratchpad);
  relay("setScratchpadAppearance", ChannelMap{{"appearance", "light"}});
  EXPECT_EQ(state.appearance(), app::ScratchpadAppearance::light);
  const int before = notified;
  relay("noSuchMethod", ChannelValue(7));
  EXPECT_EQ(notified, before);
}

TEST_F(State, EachCallWritesItsOverlayLogLine) {
  struct Row {
    const char* method;
    ChannelValue arguments;
    const char* line;  // empty: the call writes nothing
  };
  const Row rows[] = {
      {"setProcessingState", ChannelMap{{"processing", true}, {"label", "Applying edits…"}},
       "[OverlayBootstrap] setProcessingState=true label=Applying edits…"},
      {"setProcessingState", ChannelMap{{"processing", false}},
       "[OverlayBootstrap] setProcessingState=false label=null"},
      {"setProcessingLabel", ChannelMap{{"label", "Reconnecting..."}},
       "[OverlayBootstrap] setProcessingLabel=Reconnecting..."},
      {"setProcessingLabel", ChannelMap{}, "[OverlayBootstrap] setProcessingLabel=null"},
      {"setErrorMessage", ChannelMap{{"message", "No microphone"}}, "[OverlayBootstrap] setErrorMessage chars:13"},
      {"setScratchpadAppearance", ChannelMap{{"appearance", "dark"}},
       "[OverlayBootstrap] setScratchpadAppearance=solid"},
      {"setRateNudgePhase", ChannelMap{{"phase", "done"}}, ""},
      // The state as it was sent, "inactive" when none was.
      {"setFlowState", ChannelMap{{"flowState", "xyz"}}, "[OverlayBootstrap] setFlowState=xyz headerLabel=null"},
      {"setFlowState", ChannelMap{{"headerLabel", "Flow"}}, "[OverlayBootstrap] setFlowState=inactive headerLabel=Flow"},
  };
  for (const Row& row : rows) {
    ::testing::internal::CaptureStdout();
    relay(row.method, row.arguments);
    const std::string written = ::testing::internal::GetCapturedStdout();
    if (*row.line == 0) {
      EXPECT_EQ(written, "") << row.method;
    } else {
      const std::string tail = std::string(" ") + row.line + "\n";
      EXPECT_TRUE(written.size() > tail.size() && written.ends_with(tail) &&
                  written.find('\n') == written.size() - 1)
          << row.method << ": " << written;
    }
  }
  EXPECT_EQ(state.processingLabel(), std::nullopt);
}

}  // namespace
