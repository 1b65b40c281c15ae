#include "runner/text_automation/focus/input_helpers.h"

#include <cstdint>
#include <string>

#include "base/utf.h"
#include "runner/input/keyboard_hook/held_shift.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/focus/focus_guard.h"

namespace runner::text_automation {

namespace {

// Two records (down, up) per UTF-16 unit, as the typing is counted.
std::size_t KeyRecordsOf(std::string_view text) {
  std::size_t units = 0;
  for (char32_t c : base::utf8_to_u32(text)) units += c > 0xFFFF ? 2 : 1;
  return units * 2;
}

}  // namespace

bool SendKeysText(AutomationContext& context, std::string_view text) {
  context.log.NativeLogPrintf("[UIAutomation] SendKeysText called with %zu chars", text.size());
  const std::optional<WindowId> foreground = context.windows.activeWindow();
  const std::string title = WindowTitleForLog(context, foreground);
  context.log.NativeLogPrintf("[UIAutomation] Foreground window: '%s' (HWND: %p)", title.c_str(),
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(foreground.value_or(0))));
  const std::size_t records = KeyRecordsOf(text);
  const bool sent = context.keys.typeText(text);
  context.log.NativeLogPrintf("[UIAutomation] SendInput: sent %zu of %zu inputs, error=%d", sent ? records : 0,
                              records, sent ? 0 : 1);
  return sent;
}

bool PressKeyChord(AutomationContext& context, int virtual_key, KeyModifiers modifiers) {
  const bool sent = context.keys.pressKey(virtual_key, modifiers);
  ReassertHeldShift(context);
  return sent;
}

void ReassertHeldShift(AutomationContext& context) {
  const keyboard_hook::ShiftKeys held = keyboard_hook::HeldShift::instance().takeForReassert(context.clock.now());
  if (held.left) context.keys.sendKey(kVkLeftShift, true);
  if (held.right) context.keys.sendKey(kVkRightShift, true);
}

bool PressKeyChordRepeated(AutomationContext& context, int virtual_key, KeyModifiers modifiers, int count) {
  if (count <= 0) return true;
  // The chord's own Shift release lets go of a Shift the user holds: the
  // next single chord presses it again.
  if (modifiers.shift) keyboard_hook::HeldShift::instance().record(context.clock.now());
  KeySender& keys = context.keys;
  bool sent = true;
  if (modifiers.ctrl) sent = keys.sendKey(kVkLeftControl, true) && sent;
  if (modifiers.shift) sent = keys.sendKey(kVkLeftShift, true) && sent;
  if (modifiers.alt) sent = keys.sendKey(kVkLeftAlt, true) && sent;
  for (int i = 0; i < count && sent; ++i) {
    sent = keys.sendKey(virtual_key, true) && sent;
    sent = keys.sendKey(virtual_key, false) && sent;
  }
  // The modifiers go up even when a press failed, so none stays held.
  bool released = true;
  if (modifiers.alt) released = keys.sendKey(kVkLeftAlt, false) && released;
  if (modifiers.shift) released = keys.sendKey(kVkLeftShift, false) && released;
  if (modifiers.ctrl) released = keys.sendKey(kVkLeftControl, false) && released;
  return sent && released;
}

}  // namespace runner::text_automation
