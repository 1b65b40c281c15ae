#include "app/hotkeys/handheld/hid_button_rules.h"

#include <bit>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/injection/automation/text_automation.h"
#include "base/regex.h"

namespace app {
namespace {

// Spelled out: the signature's bytes are separated by blanks.
const base::Regex& rawBytes() {
  static const base::Regex pattern = base::Regex::from_utf8(
      R"(raw=((?:[0-9a-f]{2}[ \t\r\n\f\v]+)*[0-9a-f]{2}))", base::RegexFlags::case_insensitive);
  return pattern;
}

int hexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

}  // namespace

bool isImplausiblePowerMic4Frame(const HIDButtonEvent& event) {
  if (event->vendorId != kNuanceVendorId || event->productId != kPowerMic4ProductId) return false;
  const std::optional<base::Match> match = rawBytes().search(event->reportSignature);
  if (!match) return false;
  std::vector<unsigned> bytes;
  const std::u32string_view captured = match->str(1);
  for (std::size_t i = 0; i < captured.size();) {
    if (hexDigit(captured[i]) < 0) {
      ++i;
      continue;
    }
    if (i + 1 >= captured.size() || hexDigit(captured[i + 1]) < 0) return false;
    bytes.push_back(static_cast<unsigned>(hexDigit(captured[i]) * 16 + hexDigit(captured[i + 1])));
    i += 2;
  }
  if (bytes.size() < 10) return false;
  const unsigned b8 = bytes[8];
  const unsigned b9 = bytes[9];
  return bytes[1] != 0x80 || (b8 & ~0x3Eu) != 0 || (b9 & 0x02u) != 0 || std::popcount(b8) + std::popcount(b9) > 2;
}

std::optional<std::string> configuredLabel(const HIDButtonEvent& event, const HandheldMicButtonConfig& config,
                                           std::optional<HandheldMicDeviceCategory> preferredLegacy) {
  const std::optional<HandheldMicDeviceCategory> category =
      resolveHandheldCategory(toUtf8(event->device), event->productId, event->vendorId, preferredLegacy);
  if (!category) return std::nullopt;
  // A stored list that does not fit the family's layout gives no label:
  // the press keeps the action the device reported.
  const std::optional<HandheldActionList> labels = config.actionsFor(*category);
  if (!labels || labels->size() != buttonLayout(*category).size()) return std::nullopt;
  const std::optional<std::size_t> index = storageIndexOf(*category, toUtf8(event->button));
  if (!index || *index >= labels->size()) return std::nullopt;
  return (*labels)[*index];
}

std::optional<HidVoiceCommand> voiceCommandFor(const HIDButtonEvent& event, const std::optional<std::string>& label,
                                               ScratchpadPhase phase) {
  if (toUtf8(event->device) == kMobileRemoteDevice) {
    if (event->button == U"scratchpadToggle") {
      const bool open = phase == ScratchpadPhase::open || phase == ScratchpadPhase::flushing;
      return HidVoiceCommand{open ? VoiceCommandAction::scratchpadClose : VoiceCommandAction::scratchpadOpen, {}};
    }
    if (event->button == U"scratchpadTransfer") return HidVoiceCommand{VoiceCommandAction::scratchpadTransfer, {}};
  }
  if (!label) return std::nullopt;
  const std::optional<VoiceCommandAction> action = voiceCommandActionForLabel(*label);
  if (!action) return std::nullopt;
  if (*label == "New paragraph") return HidVoiceCommand{*action, std::string("\n\n")};
  return HidVoiceCommand{*action, {}};
}

QCoro::Task<Outcome<Unit>> TextAutomationHidKeys::simulateKeyPress(int virtualKey) {
  const TextTask<Unit> task = automation_.simulateKeyPress(virtualKey);
  co_return co_await task();
}

QCoro::Task<Outcome<Unit>> TextAutomationHidKeys::insertText(Text text) {
  const TextTask<Unit> task = automation_.insertText(std::move(text));
  co_return co_await task();
}

}  // namespace app
