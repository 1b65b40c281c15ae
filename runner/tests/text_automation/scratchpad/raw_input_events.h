#pragma once
// The X events the transfer guard weighs, built as the X server sends them:
// raw events of the input extension (they share their head) and property
// changes on the root; and what the server reports of a guarded chord.
#include <cstring>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "runner/text_automation/scratchpad/transfer_guard.h"

namespace runner::text_automation::testing {

inline constexpr std::uint8_t kInputOpcode = 131;
inline constexpr std::uint32_t kActiveWindowAtom = 377;
inline constexpr std::uint16_t kXtestPointer = 4;
inline constexpr std::uint16_t kXtestKeyboard = 5;
inline constexpr std::uint16_t kUserKeyboard = 7;
inline constexpr std::uint16_t kUserMouse = 8;

inline xcb_generic_event_t RawEvent(std::uint16_t type, std::uint32_t detail, std::uint16_t source) {
  xcb_input_raw_key_press_event_t raw{};
  raw.response_type = XCB_GE_GENERIC;
  raw.extension = kInputOpcode;
  raw.event_type = type;
  raw.deviceid = source == kXtestKeyboard || source == kUserKeyboard ? 3 : 2;
  raw.sourceid = source;
  raw.detail = detail;
  xcb_generic_event_t event{};
  static_assert(sizeof(raw) == sizeof(event));
  std::memcpy(&event, &raw, sizeof(event));
  return event;
}

inline xcb_generic_event_t PropertyEvent(std::uint32_t atom) {
  xcb_property_notify_event_t property{};
  property.response_type = XCB_PROPERTY_NOTIFY;
  property.atom = atom;
  xcb_generic_event_t event{};
  std::memcpy(&event, &property, sizeof(property));
  return event;
}

inline const scratchpad::GuardEventIds kGuardEventIds{kInputOpcode, kActiveWindowAtom, {kXtestPointer, kXtestKeyboard}};

// The chord's events from the XTEST keyboard, as the server reports them:
// modifier downs, the key `count` times, the modifier ups.
inline void DeliverChordEvents(scratchpad::TransferGuard& guard, const KeyChord& chord, int count) {
  const int modifiers = (chord.ctrl ? 1 : 0) + (chord.shift ? 1 : 0) + (chord.alt ? 1 : 0);
  for (int i = 0; i < 2 * (count + modifiers); ++i) {
    guard.onEvent(scratchpad::DecodeGuardEvent(
        RawEvent(i % 2 == 0 ? XCB_INPUT_RAW_KEY_PRESS : XCB_INPUT_RAW_KEY_RELEASE, 23, kXtestKeyboard),
        kGuardEventIds));
  }
}

}  // namespace runner::text_automation::testing
