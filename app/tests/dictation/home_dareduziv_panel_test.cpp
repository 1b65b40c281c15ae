#include "app/dictation/home_dareduziv_panel.h"

#include <array>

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

}  // namespace
}  // namespace app
