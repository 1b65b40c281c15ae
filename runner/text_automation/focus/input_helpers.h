#pragma once
// The key-sending helpers every write shares: text typed as keys, one key
// chord, and a chord repeated in one batch. Modifiers are the left keys,
// pressed Ctrl, Shift, Alt and released in the reverse order.
#include <string_view>

#include "runner/text_automation/key_sender.h"

namespace runner::text_automation {

struct AutomationContext;

// The virtual keys of the left modifiers.
inline constexpr int kVkLeftShift = 0xA0;
inline constexpr int kVkRightShift = 0xA1;
inline constexpr int kVkLeftControl = 0xA2;
inline constexpr int kVkLeftAlt = 0xA4;

// Types the UTF-8 text into the window in front; logs the window, never
// the text.
bool SendKeysText(AutomationContext& context, std::string_view text);
// Down and up of the key with its modifiers around it, then
// ReassertHeldShift.
bool PressKeyChord(AutomationContext& context, int virtual_key, KeyModifiers modifiers);
// The modifiers down, `count` presses of the key, the modifiers up, with no
// pause inside; nothing for a count below 1. With Shift, the Shift keys the
// user holds are recorded first.
bool PressKeyChordRepeated(AutomationContext& context, int virtual_key, KeyModifiers modifiers, int count);
// Presses again (down only) the Shift keys the user held when the last
// repeated chord with Shift began, when that was at most 1.5 s ago and the
// user has let go of no Shift key since; the record is used up.
void ReassertHeldShift(AutomationContext& context);

}  // namespace runner::text_automation
