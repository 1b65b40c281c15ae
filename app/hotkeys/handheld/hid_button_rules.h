#pragma once
// What the hotkey orchestrator asks of a handheld-microphone button event
// before it acts: whether a PowerMic 4 frame cannot come from a real
// press, the label the user configured for the button, and the voice
// command the button stands for; and the seams its actions run through
// (voice commands, keys and text in the focused field).
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/hotkey_records.h"

namespace app {

class HandheldMicButtonConfig;
class LoggingService;
class TextAutomation;

inline constexpr std::string_view kMobileRemoteDevice = "Mobile Remote";

// A PowerMic 4 (0x0554:0x0064) frame whose "raw=" bytes no button press
// makes. Frames of other products, and frames without ten readable bytes,
// are never judged.
bool isImplausiblePowerMic4Frame(const HIDButtonEvent& event);

// The label configured for the event's button: the family by the event's
// ids and name (a 0x1001 PowerMic by `preferredLegacy` when its name does
// not tell), the family's list when it has one label per button of the
// family, the label at the button's storage index.
std::optional<std::string> configuredLabel(const HIDButtonEvent& event, const HandheldMicButtonConfig& config,
                                           std::optional<HandheldMicDeviceCategory> preferredLegacy);

struct HidVoiceCommand {
  VoiceCommandAction action = VoiceCommandAction::undo;
  std::optional<std::string> parameter;
};

// The phone's scratchpad buttons, else the voice command of the label.
std::optional<HidVoiceCommand> voiceCommandFor(const HIDButtonEvent& event, const std::optional<std::string>& label,
                                               ScratchpadPhase phase);

// Keys and text for the focused field.
class HidTextKeys {
 public:
  virtual ~HidTextKeys() = default;
  virtual QCoro::Task<Outcome<Unit>> simulateKeyPress(int virtualKey) = 0;
  virtual QCoro::Task<Outcome<Unit>> insertText(Text text) = 0;
};

class TextAutomationHidKeys final : public HidTextKeys {
 public:
  explicit TextAutomationHidKeys(const TextAutomation& automation) : automation_(automation) {}
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int virtualKey) override;
  QCoro::Task<Outcome<Unit>> insertText(Text text) override;

 private:
  const TextAutomation& automation_;
};

}  // namespace app
