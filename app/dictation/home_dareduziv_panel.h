#pragma once
// What the home dictation panel and the engine start-up page show, derived
// from the published state and the engine process status. The panel's
// width layout is the shell's `panelLayout` (600 px breakpoint, 140 / 72
// high).
#include <optional>
#include <string>
#include <string_view>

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
// The status area's words, shown with the ready visual (the others show a
// picture): "Ready to dictate". A dictation's error is the error strip's
// over the home page, the engine's start-up the start-up page's.
inline constexpr std::string_view kReadyToDictate = "Ready to dictate";
// What the status area says to a screen reader: "Ready to dictate" with the
// ready visual, the pill's "Recording" with the waveform (which has no
// words) and "Degraded connection" with the warning.
std::string homePanelSpokenStatus(const DareduzivState& state);

}  // namespace app
