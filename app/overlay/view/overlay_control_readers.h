#pragma once
// What the overlay engine reads from the desktop program's relayed calls
// and from its environment: the window effect with its background, the
// overlay's log line, and the readers of the control messages' arguments
// (wrong types count as absent).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>

#include "app/store/enums/overlay_enums.h"
#include "app/store/records/overlay_records.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/plugins/window_effects/window_effects.h"

namespace app {

// OVERLAY_EFFECT: unset or empty is transparent, an effect's exact name is
// that effect, anything else aero.
uiruntime::WindowEffect readOverlayEffect(std::optional<std::string_view> raw);
QColor overlayEffectBackground(uiruntime::WindowEffect effect);
// Initialises the effects and sets the one `raw` (OVERLAY_EFFECT) names,
// each step in the overlay's log; a failure is logged with its stack line
// and the window keeps its default look. Never throws.
void applyOverlayWindowEffect(uiruntime::WindowEffects& effects, const std::optional<std::string>& raw);

// One line of the overlay's log: to the console, and to the log file once
// one is open. Log lines carry lengths, never the texts.
void overlayLog(std::string_view text);
// Starts the log file "overlay_<time>.log" in `folder`; without the build's
// overlay file-logging switch it does nothing. Never fails.
void openOverlayLogFile(const std::filesystem::path& folder);

struct LearnNoticeArgs {
  std::optional<std::string> message;
  std::int64_t durationMs = 8000;
};
LearnNoticeArgs readLearnNotice(const uiruntime::ChannelValue& arguments);
// An empty session id counts as none.
std::optional<std::string> readRateNudge(const uiruntime::ChannelValue& arguments);
struct RateNudgePhaseArgs {
  RateNudgePhase phase = RateNudgePhase::asking;
  std::optional<std::string> sessionId;
};
// None when the phase is not one of the three.
std::optional<RateNudgePhaseArgs> readRateNudgePhase(const uiruntime::ChannelValue& arguments);
// A notice only for a non-empty message.
std::optional<OverlayOutageNotice> readOutage(const uiruntime::ChannelValue& arguments);
ScratchpadAppearance readAppearance(const uiruntime::ChannelValue& arguments);
// Not a number or not finite: 0; else clamped to 0..1.
double readAmplitudeArgument(const uiruntime::ChannelValue& arguments);

}  // namespace app
