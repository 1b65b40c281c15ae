/*
 * Turns the dictation status and the remote session state into what the panel shows: sizes,
 * colours, labels and menu options. Except for activateToggleButton, which acts on the controller,
 * the functions compute their result from their arguments alone. modeChip and targetModeOptions
 * read the same session state, so a change to one usually concerns the other.
 */
#include "app/shell/home/panel_models.h"

#include "app/store/records/text.h"
#include "base/unicode.h"

namespace app {

PanelLayout panelLayout(double width) {
  PanelLayout layout;
  // The comparison is strict: a width of 600 already gets the 72 high row, while 599 gets 140.
  layout.narrow = width < PanelLayout::kBreakpoint;
  layout.height = layout.narrow ? 140 : 72;
  layout.chipGap = layout.narrow ? 6 : 8;
  return layout;
}

QColor toggleButtonFill(bool recording, bool pressed, bool hovered, bool focused) {
  // The order sets the priority: pressed wins over focus and hover, and both win over the
  // transparent recording fill.
  if (pressed) return QColor::fromRgb(0x0A1E8F);
  if (focused || hovered) return QColor::fromRgb(0x0D28BF);
  return recording ? QColor(Qt::transparent) : QColor::fromRgb(0x1132EE);
}

ToggleButtonLook toggleButtonLook(DareduzivStatus status, bool pressed, bool hovered, bool focused) {
  const bool recording = isRecording(status);
  ToggleButtonLook look;
  look.fill = toggleButtonFill(recording, pressed, hovered, focused);
  look.stopSymbol = recording;
  look.semanticLabel = recording ? "Stop dictation" : "Start dictation";
  return look;
}

// Decides from the controller's state at the moment of the call, not from the look last drawn.
void activateToggleButton(DareduzivController& controller) {
  if (isRecording(controller.state().status)) {
    controller.stopDareduziv();
  } else {
    controller.startDareduziv();
  }
}

std::string hotkeyChipLabel(const std::string& dareduzivHotkeyLabel) {
  return "Hotkey: " + (dareduzivHotkeyLabel.empty() ? std::string("Loading...") : dareduzivHotkeyLabel);
}

ModeChip modeChip(const RemoteSessionState& state) {
  ModeChip chip;
  if (state.connectionState == CitrixConnectionState::connecting) {
    chip = {"Connecting...", "spinner", {}};
  } else if (state.connectionState == CitrixConnectionState::connected) {
    chip = {"Citrix", "citrix", {}};
  } else {
    chip = {"Local", "local", {}};
  }
  // Built last, since it repeats the label chosen above, as in "Dareduziv mode: Citrix".
  chip.semanticLabel = "Dareduziv mode: " + chip.label;
  return chip;
}

std::vector<TargetModeOption> targetModeOptions(const RemoteSessionState& state) {
  const bool connected = state.connectionState == CitrixConnectionState::connected;
  const bool connecting = state.connectionState == CitrixConnectionState::connecting;
  const bool available = state.citrixAvailable;
  const bool localActive = !connected && !connecting;
  TargetModeOption local{"Local", "Type directly into this computer", localActive, false, false, localActive,
                         connected ? ModeAction::disconnect : ModeAction::none};
  TargetModeOption citrix;
  citrix.title = "Citrix";
  citrix.subtitle = available ? (connected ? "Connected" : "Available") : "Not detected";
  citrix.selected = connected;
  citrix.loading = connecting;
  // A connected session stays enabled even when citrixAvailable is false, so it can still be
  // disconnected.
  citrix.disabled = !available && !connected;
  citrix.autofocus = (available || connected) && !localActive;
  // While connecting with Citrix available this yields connect, but loading makes interactive()
  // false.
  citrix.onTap = !connected && available ? ModeAction::connect : connected ? ModeAction::disconnect : ModeAction::none;
  return {local, citrix};
}

std::string livePreviewText(const std::string& transcript) {
  const Text text = toText(transcript);
  std::size_t first = 0;
  while (first < text.size() && base::unicode::is_whitespace(text[first])) ++first;
  // Stopping at first keeps blank text in range: three spaces give first = last = 3, hence
  // "Listening...", while " hi " gives 1 and 3, hence "hi".
  std::size_t last = text.size();
  while (last > first && base::unicode::is_whitespace(text[last - 1])) --last;
  if (first == last) return "Listening...";
  return toUtf8(TextView(text).substr(first, last - first));
}

}  // namespace app
