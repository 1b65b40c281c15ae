#pragma once
// The dictation panel at the bottom of the home shell and its controls:
// the start/stop button, the status text, the hotkey and mode chips with
// their menus, and the live preview of the history card.
#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "app/shell/home/dareduziv_state.h"
#include "app/store/enums/ehr_enums.h"

namespace app {

struct PanelLayout {
  static constexpr double kBreakpoint = 600;
  bool narrow = false;
  int height = 72;
  // The chips stack with 6 px gaps when narrow, else sit in a row 8 px
  // apart.
  int chipGap = 8;
};

PanelLayout panelLayout(double width);

// The chips draw on the panel's recording look.
constexpr bool panelOnAccent(const DareduzivState& state) { return state.waveform || isRecording(state.status); }

// The start/stop button.
struct ToggleButtonLook {
  QColor fill;
  bool stopSymbol = false;
  std::string semanticLabel;
};

ToggleButtonLook toggleButtonLook(DareduzivStatus status, bool pressed, bool hovered, bool focused);
// The fill alone: pressed darkest, highlighted darker, else transparent
// over the panel's recording look or the accent.
QColor toggleButtonFill(bool recording, bool pressed, bool hovered, bool focused);

// Click, Enter or Space.
void activateToggleButton(DareduzivController& controller);

// The hotkey chip's label: "Hotkey: " and the hotkey orchestrator's
// dictation hotkey label, "Loading..." while that is still empty.
std::string hotkeyChipLabel(const std::string& dareduzivHotkeyLabel);

struct RemoteSessionState {
  CitrixConnectionState connectionState = CitrixConnectionState::disconnected;
  bool citrixAvailable = false;
};

struct ModeChip {
  std::string label;
  // "spinner", "citrix" or "local".
  std::string leading;
  std::string semanticLabel;
};
ModeChip modeChip(const RemoteSessionState& state);

// The mode menu opens right-aligned with the chip below 600 px, else
// left-aligned; the hotkey menu always left-aligned.
constexpr bool modeMenuAlignsRight(double windowWidth) { return windowWidth < 600; }

enum class ModeAction { none, connect, disconnect };

struct TargetModeOption {
  std::string title;
  std::string subtitle;
  bool selected = false;
  bool loading = false;
  bool disabled = false;
  bool autofocus = false;
  ModeAction onTap = ModeAction::none;

  bool interactive() const { return !disabled && !loading; }
};

// The Local option, then the Citrix option.
std::vector<TargetModeOption> targetModeOptions(const RemoteSessionState& state);

// The preview's text: the whole transcript, trimmed, or "Listening..."
// when that is empty.
std::string livePreviewText(const std::string& transcript);

}  // namespace app
