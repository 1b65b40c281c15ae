#include "app/dictation/home_dareduziv_panel.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/home/panel_models.h"

namespace app {
namespace {

using Status = DareduzivStatus;
using Up = SttUpstreamState;
using Visual = DareduzivListeningUi;

TEST(HomeDareduzivPanel, TheVisualAndTheListeningFlagFollowTheState) {
  struct Row {
    Status status;
    Up upstream;
    Visual visual;
    bool listening;
  };
  const std::array rows{
      Row{Status::idle, Up::unknown, Visual::ready, false},
      Row{Status::connecting, Up::reconnecting, Visual::waveform, true},
      Row{Status::active, Up::connected, Visual::waveform, true},
      Row{Status::active, Up::reconnecting, Visual::degraded, true},
      Row{Status::stopping, Up::connected, Visual::ready, false},
      Row{Status::error, Up::failed, Visual::ready, false},
  };
  for (const Row& row : rows) {
    DareduzivState state;
    state.status = row.status;
    state.sttUpstream = row.upstream;
    EXPECT_EQ(homeDareduzivVisualOf(state), row.visual) << memberName(row.status) << "/" << memberName(row.upstream);
    EXPECT_EQ(homePanelListening(state), row.listening) << memberName(row.status);
  }
}

TEST(HomeDareduzivPanel, WidthSixHundredIsTheWideLayout) {
  EXPECT_EQ(panelLayout(599).height, 140);
  EXPECT_TRUE(panelLayout(599).narrow);
  EXPECT_EQ(panelLayout(600).height, 72);
  EXPECT_FALSE(panelLayout(600).narrow);
}

TEST(HomeDareduzivPanel, TheEngineStartupText) {
  using P = EngineProcessStatus;
  EXPECT_EQ(engineStartupText(P::idle), std::optional<std::string>("Starting dictation engine…"));
  EXPECT_EQ(engineStartupText(P::starting), std::optional<std::string>("Starting dictation engine…"));
  EXPECT_EQ(engineStartupText(P::crashed), std::optional<std::string>("Restarting dictation engine…"));
  for (const P shown : {P::running, P::stopped, P::notFound}) EXPECT_FALSE(engineStartupText(shown)) << memberName(shown);
}

// A dictation's error comes first (the drop of its engine, which restarts
// at the same time, included); then the module's own engine while it does
// not run; the visuals with a picture show no text.
TEST(HomeDareduzivPanel, TheStatusText) {
  using P = EngineProcessStatus;
  const std::string notRunning = "Dareduziv engine not running. Try restarting the application.";
  struct Row {
    Status status;
    std::optional<std::string> error;
    std::optional<P> engine;
    std::string text;
    bool alert;
  };
  const std::vector<Row> rows{
      {Status::idle, std::nullopt, std::nullopt, "Ready to dictate", false},
      {Status::idle, std::nullopt, P::idle, "Starting dictation engine…", false},
      {Status::idle, std::nullopt, P::starting, "Starting dictation engine…", false},
      {Status::idle, std::nullopt, P::crashed, "Restarting dictation engine…", false},
      {Status::idle, std::nullopt, P::stopped, notRunning, true},
      {Status::idle, std::nullopt, P::notFound, notRunning, true},
      {Status::idle, std::nullopt, P::running, "Ready to dictate", false},
      {Status::stopping, std::nullopt, P::running, "Ready to dictate", false},
      {Status::error, "Engine disconnected", P::crashed, "Engine disconnected", true},
      {Status::error, notRunning, P::stopped, notRunning, true},
      {Status::error, "", P::running, "Ready to dictate", false},
      {Status::active, std::nullopt, P::running, "", false},
      {Status::connecting, std::nullopt, P::starting, "", false},
  };
  for (const Row& row : rows) {
    DareduzivState state;
    state.status = row.status;
    state.errorMessage = row.error;
    EXPECT_EQ(homePanelStatus(state, row.engine), (HomePanelStatus{row.text, row.alert}))
        << memberName(row.status) << " " << (row.engine ? memberName(*row.engine) : "none");
  }
}

}  // namespace
}  // namespace app
