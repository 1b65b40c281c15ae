#pragma once
// The remote-session and MEDITECH bridges and the field navigation keys.
#include <cstdint>
#include <optional>

#include "app/store/records/record.h"

namespace app {

// What the remote-session bridge reports on connecting.
struct CitrixConnectionInfoFields {
  bool connected = false;
  Text serverVersion{};
  bool readyReceived = false;
  std::optional<Text> windowTitle{};
  std::optional<Text> windowClass{};
};
APP_RECORD(CitrixConnectionInfo, connected, serverVersion, readyReceived, windowTitle, windowClass);

struct DeletedSpanFields {
  std::int64_t start = 0;
  std::int64_t length = 0;
};
APP_RECORD(DeletedSpan, start, length);

// One key chord that moves to the next or previous field.
struct FieldNavigationKeyFields {
  // The Windows virtual-key code.
  std::int64_t virtualKeyCode = 0;
  // The browser's key code name.
  std::optional<Text> browserKeyCode{};
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};
APP_RECORD(FieldNavigationKey, virtualKeyCode, browserKeyCode, ctrl, shift, alt);

// Tab and Shift+Tab unless given.
struct FieldNavigationKeysFields {
  FieldNavigationKey next = FieldNavigationKey({.virtualKeyCode = 9, .browserKeyCode = U"Tab"});
  FieldNavigationKey previous = FieldNavigationKey({.virtualKeyCode = 9, .browserKeyCode = U"Tab", .shift = true});
};
APP_RECORD(FieldNavigationKeys, next, previous);

// The MEDITECH browser extension as it identifies itself.
struct MeditechExtensionIdentityFields {
  std::optional<Text> build{};
  std::optional<Text> extensionId{};
  std::optional<Text> installType{};
  std::optional<Text> store{};
  std::optional<Text> browser{};
  std::optional<Text> browserVersion{};
  Set<Text> capabilities{};
  // True for an identity the extension reported; false for the bridge's
  // unreported one (connected without an identity).
  bool reported = true;
};
APP_RECORD(MeditechExtensionIdentity, build, extensionId, installType, store, browser, browserVersion, capabilities,
           reported);

struct MeditechFocusEventFields {
  bool focused = false;
  std::optional<Text> controlId{};
  std::optional<Text> reason{};
};
APP_RECORD(MeditechFocusEvent, focused, controlId, reason);

}  // namespace app
