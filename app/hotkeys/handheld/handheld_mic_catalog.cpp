#include "app/hotkeys/handheld/handheld_mic_catalog.h"

#include <algorithm>
#include <array>

#include "base/regex.h"
#include "base/utf.h"

namespace app {
namespace {

using C = HandheldMicDeviceCategory;
using V = VoiceCommandAction;
using H = HIDButtonAction;

constexpr std::array<std::string_view, 13> kSpeechMikeButtons{
    "Record", "RecordAlt", "PreviousField", "NextField", "CommandBack", "Button_B9_20", "Button_B9_40",
    "Button_B9_02", "PromptEdit", "F1", "F3", "F2", "F4"};
constexpr std::array<std::string_view, 12> kLegacyPowerMicButtons{
    "Record", "TransferText", "StartStop", "PreviousField", "NextField", "Rewind",
    "FastForward", "Checkmark", "CustomLeft", "BottomRightCustom", "Spare_PM3_10", "Spare_PM3_11"};
constexpr std::array<std::string_view, 13> kPowerMic4Buttons{
    "Record", "StartStop", "PreviousField", "NextField", "Checkmark", "Rewind", "FastForward",
    "Button_b8_20", "Spare_PM4_08", "ButtonA", "ButtonC", "Button_b8_04", "Button_b8_10"};

constexpr std::array<std::size_t, 2> kSpeechMikeMouse{7, 8};
constexpr std::array<std::size_t, 2> kLegacyPowerMicMouse{10, 11};
constexpr std::array<std::size_t, 2> kPowerMic4Mouse{7, 8};

constexpr std::array<std::string_view, 13> kSpeechMikeDefaults{
    "Record",       "Pause",     "Previous Field", "Next Field", "Not Assigned",    "Not Assigned", "Not Assigned",
    "Left Click",   "Right Click", "Undo",         "Contextual Edit", "Delete line", "New line"};
constexpr std::array<std::string_view, 12> kPowerMic2Defaults{
    "Record",      "Not Assigned", "Record", "Previous Field", "Next Field",     "Not Assigned",
    "Not Assigned", "Accept all",  "Undo",   "Contextual Edit", "Left Click",    "Right Click"};
constexpr std::array<std::string_view, 12> kPowerMic3Defaults{
    "Record",      "Pause",        "Previous Field", "Next Field", "Undo",          "New line",
    "Delete line", "Not Assigned", "Undo",           "Contextual Edit", "Left Click", "Right Click"};
constexpr std::array<std::string_view, 13> kPowerMic4Defaults{
    "Record",     "Record",      "Previous Field", "Next Field", "Undo",         "New line", "Delete line",
    "Left Click", "Right Click", "Undo",           "Contextual Edit", "Not Assigned", "Not Assigned"};

constexpr std::array<std::string_view, 5> kModelLabels{"Nuance PowerMic III", "Nuance PowerMic II",
                                                       "Nuance PowerMic IV", "Philips SpeechMike Premium",
                                                       "Philips SpeechMike 3"};

constexpr std::array<HandheldMicActionOption, 45> kOptions{{
    {"Record", "Start recording audio from the microphone"},
    {"Pause", "Pause the current recording without stopping it"},
    {"New line", "Insert a new line"},
    {"Next line", "Move to the next line, or create one if none exists"},
    {"New paragraph", "Start a new paragraph"},
    {"Go to beginning", "Move the cursor to the beginning of the text"},
    {"Go to end", "Move the cursor to the end of the text"},
    {"Go to start of line", "Move the cursor to the start of the current line"},
    {"Go to end of line", "Move the cursor to the end of the current line"},
    {"Select that", "Select the last dictated word"},
    {"Select previous word", "Select the word before the cursor"},
    {"Select next word", "Select the word after the cursor"},
    {"Select previous sentence", "Select the sentence before the cursor"},
    {"Select next sentence", "Select the sentence after the cursor"},
    {"Unselect that", "Clear the current selection"},
    {"Scratch that", "Delete the last dictated utterance"},
    {"Delete that", "Delete the current selection"},
    {"Delete last word", "Delete the last dictated word"},
    {"Delete line", "Delete the entire line at the cursor position"},
    {"Delete previous word", "Delete the previous word at the cursor"},
    {"Delete next word", "Delete the next word at the cursor"},
    {"Delete paragraph", "Delete the current paragraph"},
    {"Delete last sentence", "Delete the last sentence"},
    {"Undo", "Undo the last action or dictation"},
    {"Copy that", "Copy the current selection to the clipboard"},
    {"Paste", "Paste from the clipboard"},
    {"Next Field", "Navigate to the next placeholder"},
    {"Previous Field", "Navigate to the previous placeholder"},
    {"Start of macro", "Move to the beginning of the active macro"},
    {"End of macro", "Move to the end of the active macro"},
    {"Accept all", "Accept every remaining placeholder with its default value and exit macro mode"},
    {"Transfer text", "Paste the scratchpad into the focused field"},
    {"Open scratchpad", "Copy the focused field into the scratchpad"},
    {"Bold that", "Apply bold formatting to the selection"},
    {"Italicize that", "Apply italic formatting to the selection"},
    {"Underline that", "Apply underline formatting to the selection"},
    {"Insert numbered list", "Starts a numbered list."},
    {"Insert bullet list", "Starts a bullet list."},
    {"Insert dash list", "Starts a dash list."},
    {"Next item", "Adds an item to the list after a new line"},
    {"End list", "Ends the current list"},
    {"Contextual Edit", "Hold to enter contextual editing mode.", true},
    {"Tab", "Insert tab at the cursor"},
    {"Shift+Tab", "Remove the preceding tab"},
    {"Not Assigned", "This button has no action assigned"},
}};

struct HidLabel {
  std::string_view label;
  H action;
};
constexpr std::array<HidLabel, 14> kHidLabels{{
    {"Record", H::pressHold},
    {"Pause", H::stop},
    {"New line", H::newLine},
    {"Delete line", H::deleteLine},
    {"Next Field", H::nextField},
    {"Previous Field", H::previousField},
    {"Contextual Edit", H::contextualEdit},
    {"Tab", H::tabKey},
    {"Shift+Tab", H::shiftTabKey},
    {"Not Assigned", H::noAction},
    {"Delete word to left", H::deleteWordLeft},
    {"Delete word to right", H::deleteWordRight},
    {"Left Click", H::noAction},
    {"Right Click", H::noAction},
}};

struct VoiceLabel {
  std::string_view label;
  V action;
};
constexpr std::array<VoiceLabel, 30> kVoiceLabels{{
    {"Next line", V::moveCaretNextLine},
    {"New paragraph", V::insertNewline},
    {"Go to beginning", V::moveCaretStart},
    {"Go to end", V::moveCaretEnd},
    {"Go to start of line", V::moveCaretLineStart},
    {"Go to end of line", V::moveCaretLineEnd},
    {"Select that", V::selectLastWord},
    {"Select previous word", V::selectPreviousWord},
    {"Select next word", V::selectNextWord},
    {"Select previous sentence", V::selectPreviousSentence},
    {"Select next sentence", V::selectNextSentence},
    {"Unselect that", V::clearSelection},
    {"Scratch that", V::deleteLastUtterance},
    {"Delete that", V::deleteSelection},
    {"Delete last word", V::deleteLastDictatedWord},
    {"Delete previous word", V::deleteLastWord},
    {"Delete next word", V::deleteNextWord},
    {"Delete paragraph", V::deleteCurrentParagraph},
    {"Delete last sentence", V::deleteLastSentence},
    {"Undo", V::undo},
    {"Copy that", V::copySelection},
    {"Paste", V::pasteClipboard},
    {"Start of macro", V::macroStart},
    {"End of macro", V::macroEnd},
    {"Accept all", V::acceptAllPlaceholders},
    {"Transfer text", V::scratchpadTransfer},
    {"Open scratchpad", V::scratchpadOpen},
    {"Bold that", V::boldText},
    {"Italicize that", V::italicizeText},
    {"Underline that", V::underlineText},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Written out: the patterns see lower-cased text only.
const base::Regex& powerMicNumeral() {
  static const base::Regex pattern =
      base::Regex::from_utf8(R"(powermic[ \t\r\n\f\v_-]*(iii|iv|ii|[0-9]+)(?![i0-9]))");
  return pattern;
}
const base::Regex& loneNumeral() {
  static const base::Regex pattern = base::Regex::from_utf8(R"((?<![a-z0-9_])(iii|iv|ii)(?![a-z0-9_]))");
  return pattern;
}
const base::Regex& powerMic2Pattern() {
  static const base::Regex pattern = base::Regex::from_utf8(R"(powermic[ \t\r\n\f\v_-]*(?:ii|2)(?![i0-9]))");
  return pattern;
}

std::u32string digitOf(std::u32string_view numeral) {
  if (numeral == U"iii") return U"3";
  if (numeral == U"iv") return U"4";
  if (numeral == U"ii") return U"2";
  return std::u32string(numeral);
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t blank = text.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    out.emplace_back(text.substr(start, end - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out;
}

template <std::size_t N>
HandheldActionList listOf(const std::array<std::string_view, N>& labels) {
  return HandheldActionList(labels.begin(), labels.end());
}

}  // namespace

std::string_view categoryDisplayLabel(HandheldMicDeviceCategory category) {
  switch (category) {
    case C::speechMike:
      return "Philips SpeechMike";
    case C::powerMic2:
      return "Nuance PowerMic II";
    case C::powerMic3:
      return "Nuance PowerMic III";
    case C::powerMic4:
      return "Nuance PowerMic IV";
  }
  return "";
}

std::span<const std::string_view> handheldMicModelLabels() { return kModelLabels; }

std::span<const std::string_view> buttonLayout(HandheldMicDeviceCategory category) {
  switch (category) {
    case C::speechMike:
      return kSpeechMikeButtons;
    case C::powerMic2:
    case C::powerMic3:
      return kLegacyPowerMicButtons;
    case C::powerMic4:
      return kPowerMic4Buttons;
  }
  return {};
}

std::span<const std::size_t> mouseButtonIndexes(HandheldMicDeviceCategory category) {
  switch (category) {
    case C::speechMike:
      return kSpeechMikeMouse;
    case C::powerMic2:
    case C::powerMic3:
      return kLegacyPowerMicMouse;
    case C::powerMic4:
      return kPowerMic4Mouse;
  }
  return {};
}

std::optional<std::size_t> storageIndexOf(HandheldMicDeviceCategory category, std::string_view buttonName) {
  const std::span<const std::string_view> layout = buttonLayout(category);
  const auto found = std::find(layout.begin(), layout.end(), buttonName);
  if (found == layout.end()) return std::nullopt;
  return static_cast<std::size_t>(found - layout.begin());
}

std::optional<HandheldMicDeviceCategory> buttonStorageMap(std::string_view labelOrName) {
  return classifyHandheldMic(labelOrName);
}

HandheldActionList defaultActionsFor(std::string_view label) {
  const std::string name = lower(label);
  if (contains(name, "speechmike")) return listOf(kSpeechMikeDefaults);
  if (!contains(name, "powermic")) return listOf(kPowerMic3Defaults);
  if (contains(name, "4") || contains(name, " iv")) return listOf(kPowerMic4Defaults);
  if (powerMic2Pattern().contains(base::utf8_to_u32(name))) return listOf(kPowerMic2Defaults);
  return listOf(kPowerMic3Defaults);
}

HandheldActionList defaultActionsOf(HandheldMicDeviceCategory category) {
  return defaultActionsFor(categoryDisplayLabel(category));
}

std::string normaliseMicName(std::string_view name) {
  const std::u32string lowered = base::utf8_to_u32(lower(name));
  const std::u32string numbered = powerMicNumeral().replace(
      lowered, [](const base::Match& match) { return U"powermic " + digitOf(match.str(1)); });
  const std::u32string plain =
      loneNumeral().replace(numbered, [](const base::Match& match) { return digitOf(match.str(1)); });
  return base::u32_to_utf8(plain);
}

bool isHandheldMicName(std::string_view name) {
  const std::string lowered = lower(name);
  return contains(lowered, "powermic") || contains(lowered, "speechmike");
}

std::optional<std::string> detectModelLabel(std::string_view deviceName, std::span<const std::string_view> labels) {
  const std::string name = normaliseMicName(deviceName);
  for (const std::string_view label : labels) {
    const std::vector<std::string> parts = words(normaliseMicName(label));
    if (std::all_of(parts.begin(), parts.end(), [&](const std::string& word) { return contains(name, word); })) {
      return std::string(label);
    }
  }
  std::optional<std::string> best;
  std::size_t bestCount = 0;
  for (const std::string_view label : labels) {
    const std::vector<std::string> parts = words(normaliseMicName(label));
    if (parts.size() < 2 || !contains(name, parts[1])) continue;
    const auto count = static_cast<std::size_t>(
        std::count_if(parts.begin(), parts.end(), [&](const std::string& word) { return contains(name, word); }));
    if (!best || count > bestCount) {
      best = std::string(label);
      bestCount = count;
    }
  }
  return best;
}

std::optional<HandheldMicDeviceCategory> classifyHandheldMic(std::string_view name) {
  const std::string lowered = lower(name);
  if (contains(lowered, "speechmike")) return C::speechMike;
  if (!contains(lowered, "powermic")) return std::nullopt;
  if (contains(lowered, "4") || contains(lowered, " iv")) return C::powerMic4;
  if (powerMic2Pattern().contains(base::utf8_to_u32(lowered))) return C::powerMic2;
  return C::powerMic3;
}

std::optional<HandheldMicDeviceCategory> resolveHandheldCategory(
    std::string_view deviceName, std::optional<std::int64_t> productId, std::optional<std::int64_t> vendorId,
    std::optional<HandheldMicDeviceCategory> preferredLegacy) {
  std::optional<C> byIds;
  if (vendorId == kPhilipsVendorId) {
    byIds = C::speechMike;
  } else if (vendorId == kNuanceVendorId && productId == kPowerMic4ProductId) {
    byIds = C::powerMic4;
  } else if (vendorId == kNuanceVendorId && productId == kLegacyPowerMicProductId) {
    byIds = C::powerMic3;
  }
  const std::optional<C> byName = deviceName.empty() ? std::nullopt : classifyHandheldMic(deviceName);
  if (byIds == C::speechMike || byIds == C::powerMic4) return byIds;
  if (!(vendorId == kNuanceVendorId && productId == kLegacyPowerMicProductId)) return byIds ? byIds : byName;
  if (byName == C::powerMic2) return C::powerMic2;
  if (preferredLegacy == C::powerMic2 || preferredLegacy == C::powerMic3) return preferredLegacy;
  return C::powerMic3;
}

bool isDictationMicrophone(std::string_view deviceName, std::optional<std::int64_t> vendorId) {
  return isHandheldMicName(deviceName) || vendorId == kPhilipsVendorId || vendorId == kNuanceVendorId;
}

std::span<const HandheldMicActionOption> handheldMicActionOptions() { return kOptions; }

std::string_view actionDescription(std::string_view label) {
  for (const HandheldMicActionOption& option : kOptions) {
    if (option.label == label) return option.description;
  }
  return {};
}

HIDButtonAction hidActionForLabel(std::string_view label) {
  for (const HidLabel& entry : kHidLabels) {
    if (entry.label == label) return entry.action;
  }
  return H::noAction;
}

std::optional<VoiceCommandAction> voiceCommandActionForLabel(std::string_view label) {
  for (const VoiceLabel& entry : kVoiceLabels) {
    if (entry.label == label) return entry.action;
  }
  return std::nullopt;
}

bool hasExecutionMapping(std::string_view label) {
  return hidActionForLabel(label) != H::noAction || voiceCommandActionForLabel(label).has_value();
}

}  // namespace app
