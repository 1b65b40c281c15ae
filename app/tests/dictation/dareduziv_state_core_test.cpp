#include "app/dictation/dareduziv_state_core.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/home_dareduziv_panel.h"

namespace app {
namespace {

using Status = DareduzivStatus;

struct DareduzivStateCoreTest : ::testing::Test {
  std::vector<bool> relay;
  int stops = 0;
  bool relayThrows = false;
  DareduzivStateCore core{DareduzivStateCoreDeps{
      .sendDictatingStatus =
          [this](bool dictating) {
            relay.push_back(dictating);
            if (relayThrows) throw std::runtime_error("relay gone");
          },
      .sendSessionStop = [this] { ++stops; },
  }};

  void setStatus(Status status) {
    core.updateState([status](const DareduzivState& state) {
      DareduzivState next = state.copyWith();
      next.status = status;
      return next;
    });
  }
};

TEST_F(DareduzivStateCoreTest, TheInitialStateIsIdleAndEmpty) {
  const DareduzivState& state = core.currentState();
  EXPECT_EQ(state.status, Status::idle);
  EXPECT_EQ(state.engineConnection, EngineConnectionState::disconnected);
  EXPECT_EQ(state.sttUpstream, SttUpstreamState::unknown);
  EXPECT_EQ(state.pauseState, EnginePauseState::speaking);
  EXPECT_TRUE(state.transcript.get().empty());
  EXPECT_TRUE(state.transcriptSegments.get().empty());
  EXPECT_TRUE(state.segmentTurnOrders.get().empty());
  EXPECT_TRUE(state.injectedChunks.get().empty());
  EXPECT_EQ(state.commitCount, 0);
  EXPECT_EQ(state.skippedOutOfOrderCommits, 0);
  EXPECT_EQ(state.audioLevel, 0.0);
  EXPECT_FALSE(state.errorMessage);
  EXPECT_EQ(core.startGeneration(), 0);
  EXPECT_FALSE(core.stoppedStartGeneration());
}

TEST_F(DareduzivStateCoreTest, ALevelChangeClearsTheShownOnceFieldsAndSharesTheTranscript) {
  core.updateState([](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.errorMessage = "Microphone unavailable";
    next.startBlocked = RequiredUpdateStartBlock{};
    next.recordingUploadStatus = "uploaded";
    next.noticeMessage = "Dictation stopped";
    next.transcript = std::string(100000, 'a');
    next.transcriptSegments = std::vector<std::string>(5000, "segment");
    return next;
  });
  const DareduzivState before = core.currentState();
  core.updateState([](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.audioLevel = 0.4;
    return next;
  });
  const DareduzivState& after = core.currentState();
  EXPECT_EQ(after.audioLevel, 0.4);
  EXPECT_FALSE(after.errorMessage);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(after.startBlocked));
  EXPECT_FALSE(after.recordingUploadStatus);
  EXPECT_EQ(after.noticeMessage, "Dictation stopped");
  EXPECT_TRUE(after.transcript.sharesWith(before.transcript));
  EXPECT_TRUE(after.transcriptSegments.sharesWith(before.transcriptSegments));
  EXPECT_EQ(after.transcriptSegments.get().size(), 5000u);
}

TEST_F(DareduzivStateCoreTest, TheRelayHearsOnlyStatusChanges) {
  struct Row {
    Status to;
    std::vector<bool> sent;
  };
  const std::array rows{
      Row{Status::idle, {}},
      Row{Status::connecting, {false}},
      Row{Status::active, {false, true}},
      Row{Status::active, {false, true}},
      Row{Status::stopping, {false, true, false}},
      Row{Status::idle, {false, true, false, false}},
  };
  int published = 0;
  core.addListener([&] { ++published; });
  for (const auto& row : rows) {
    setStatus(row.to);
    EXPECT_EQ(relay, row.sent) << memberName(row.to);
  }
  EXPECT_EQ(published, static_cast<int>(rows.size()));

  relayThrows = true;
  setStatus(Status::connecting);
  EXPECT_EQ(core.currentState().status, Status::connecting);
}

TEST_F(DareduzivStateCoreTest, DerivedViewsByStatus) {
  struct Row {
    Status status;
    SttUpstreamState upstream;
    bool busy;
    bool listening;
    bool inProgress;
    DareduzivListeningUi ui;
  };
  using Ui = DareduzivListeningUi;
  using Up = SttUpstreamState;
  const std::array rows{
      Row{Status::idle, Up::connected, false, false, false, Ui::ready},
      Row{Status::connecting, Up::reconnecting, true, true, true, Ui::waveform},
      Row{Status::active, Up::connected, true, true, true, Ui::waveform},
      Row{Status::active, Up::reconnecting, true, true, true, Ui::degraded},
      Row{Status::stopping, Up::connected, true, false, true, Ui::ready},
      Row{Status::error, Up::failed, true, false, false, Ui::ready},
  };
  for (const auto& row : rows) {
    core.updateState([&](const DareduzivState& state) {
      DareduzivState next = state.copyWith();
      next.status = row.status;
      next.sttUpstream = row.upstream;
      return next;
    });
    EXPECT_EQ(core.dareduzivBusy(), row.busy) << memberName(row.status);
    EXPECT_EQ(core.isListening(), row.listening) << memberName(row.status);
    EXPECT_EQ(core.isDareduzivInProgress(), row.inProgress) << memberName(row.status);
    EXPECT_EQ(homeDareduzivVisualOf(core.currentState()), row.ui) << memberName(row.status);
  }
}

TEST_F(DareduzivStateCoreTest, SupersedeCheck) {
  EXPECT_EQ(core.beginStart(), 1);
  EXPECT_FALSE(core.isStartSuperseded(1));  // nobody asked it to stop

  // A stop asked of generation 7 while 8 owns the session: the older start
  // ends quietly and touches nothing.
  while (core.startGeneration() < 8) core.beginStart();
  core.markStopRequested(7);
  setStatus(Status::connecting);
  core.setSessionRunning(true);
  EXPECT_TRUE(core.isStartSuperseded(7));
  EXPECT_FALSE(core.isStartSuperseded(8));
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(core.currentState().status, Status::connecting);
  EXPECT_TRUE(core.sessionRunning());

  // Asked of the current start: the engine's session stops and the state
  // returns to idle.
  core.setInAppTargetSession(true);
  core.markStopRequested(8);
  EXPECT_TRUE(core.isStartSuperseded(8));
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(core.sessionRunning());
  EXPECT_EQ(core.currentState().status, Status::idle);
  EXPECT_FALSE(core.inAppTargetSession());

  // An active state is left to the stop.
  setStatus(Status::active);
  EXPECT_TRUE(core.isStartSuperseded(8));
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(core.currentState().status, Status::active);
}

TEST_F(DareduzivStateCoreTest, AListenerMayRemoveItselfWhileTold) {
  int told = 0;
  int id = -1;
  id = core.addListener([&] {
    ++told;
    core.removeListener(id);
  });
  setStatus(Status::connecting);
  setStatus(Status::active);
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace app
