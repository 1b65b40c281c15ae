/*
 * Checks the pure functions that turn dictation state, panel width and engine status into what the
 * home panel shows and says. The session status and the speech upstream together pick the visual,
 * and the spoken words agree with that visual. The listening flag follows the session status,
 * while the start-up text depends on the engine process alone.
 */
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
    // `degraded` needs an active session whose upstream is reconnecting. The same upstream state
    // during `connecting` still gives the waveform, as no working connection has been lost yet.
    Visual visual;
    // Listening is already true while connecting and already false while stopping, so it is not
    // the same as `active`.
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
    // A fresh state per row, so that nothing but the two fields under test differs from the
    // defaults.
    DareduzivState state;
    state.status = row.status;
    state.sttUpstream = row.upstream;
    EXPECT_EQ(homeDareduzivVisualOf(state), row.visual) << memberName(row.status) << "/" << memberName(row.upstream);
    EXPECT_EQ(homePanelListening(state), row.listening) << memberName(row.status);
  }
}

// Both sides of the boundary are pinned: 599 is the last narrow width, with height 140, and 600
// the first wide one, with height 72.
TEST(HomeDareduzivPanel, WidthSixHundredIsTheWideLayout) {
  EXPECT_EQ(panelLayout(599).height, 140);
  EXPECT_TRUE(panelLayout(599).narrow);
  EXPECT_EQ(panelLayout(600).height, 72);
  EXPECT_FALSE(panelLayout(600).narrow);
}

TEST(HomeDareduzivPanel, TheEngineStartupText) {
  using P = EngineProcessStatus;
  // An engine that has not been launched yet reads the same as one that is starting.
  EXPECT_EQ(engineStartupText(P::idle), std::optional<std::string>("Starting dictation engine…"));
  EXPECT_EQ(engineStartupText(P::starting), std::optional<std::string>("Starting dictation engine…"));
  EXPECT_EQ(engineStartupText(P::crashed), std::optional<std::string>("Restarting dictation engine…"));
  // No text means no start-up message: neither a stopped engine nor one that was not found is
  // announced as starting.
  for (const P shown : {P::running, P::stopped, P::notFound}) EXPECT_FALSE(engineStartupText(shown)) << memberName(shown);
}

// The status area's words with the ready visual are "Ready to dictate",
// after a failed dictation too (the error strip says why); the visuals with
// a picture are said by their names.
TEST(HomeDareduzivPanel, TheStatusAreasWords) {
  struct Row {
    Status status;
    Up upstream;
    std::optional<std::string> error;
    std::string said;
  };
  const std::vector<Row> rows{
      {Status::idle, Up::unknown, std::nullopt, "Ready to dictate"},
      {Status::stopping, Up::connected, std::nullopt, "Ready to dictate"},
      {Status::error, Up::failed, "Engine disconnected", "Ready to dictate"},
      {Status::connecting, Up::unknown, std::nullopt, "Recording"},
      {Status::active, Up::connected, std::nullopt, "Recording"},
      {Status::active, Up::reconnecting, std::nullopt, "Degraded connection"},
  };
  for (const Row& row : rows) {
    DareduzivState state;
    state.status = row.status;
    state.sttUpstream = row.upstream;
    // The error row carries a message to show that it does not leak into the spoken status.
    state.errorMessage = row.error;
    EXPECT_EQ(homePanelSpokenStatus(state), row.said) << memberName(row.status);
  }
}

}  // namespace
}  // namespace app
