#pragma once
// What the home dictation panel and the engine start-up page show, derived
// from the published state and the engine process status. The panel's
// width layout is the shell's `panelLayout` (600 px breakpoint, 140 / 72
// high).
#include <optional>
#include <string>

#include "app/shell/home/dareduziv_state.h"
#include "app/store/enums/engine_enums.h"
#include "app/store/enums/session_enums.h"

namespace app {

// The status area: a waveform while connecting or active, degraded while an
// active session's recognition link reconnects, ready otherwise.
DareduzivListeningUi homeDareduzivVisualOf(const DareduzivState& state);
// The pills get it: a waveform or degraded visual, or connecting or active.
bool homePanelListening(const DareduzivState& state);
// "Starting dictation engine…" while idle or starting, "Restarting
// dictation engine…" after a crash, none otherwise.
std::optional<std::string> engineStartupText(EngineProcessStatus status);
// The status area's text, shown with the ready visual (the others show
// none): why a dictation just ended in error; else, while the module's own
// engine (`engine`, none when the module follows no engine of its own) does
// not run, its start-up text or that it is not running; else "Ready to
// dictate". The error and the engine not running are alerts: "Ready to
// dictate" after a failed dictation, or while no engine runs, would tell
// the user that all is well when the field may hold only part of what was
// said, or when a press cannot start.
struct HomePanelStatus {
  std::string text;
  bool alert = false;
  bool operator==(const HomePanelStatus&) const = default;
};
HomePanelStatus homePanelStatus(const DareduzivState& state, std::optional<EngineProcessStatus> engine);
// What the status area says to a screen reader: its text with the ready
// visual, the pill's "Recording" with the waveform (which has no words) and
// "Degraded connection" with the warning.
std::string homePanelSpokenStatus(const DareduzivState& state, std::optional<EngineProcessStatus> engine);

}  // namespace app
