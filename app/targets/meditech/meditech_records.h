#pragma once
// What the MEDITECH browser extension reports through the desktop program,
// and how the module reads the host's call arguments. The host relays what
// a browser page sent (each message within the desktop program's own size
// limit), so every argument is checked for its kind here: a boolean that is
// absent or of another kind is false, a control id that is not a text is
// none.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/store/enums/ehr_enums.h"
#include "uiruntime/channel/channel_value.h"

namespace app::meditech {

// The capability of an extension that releases the field when the user
// clicks out of it.
inline constexpr std::string_view kUserInputBlurCapability = "user_input_blur";

struct MeditechFocusEvent {
  bool focused = false;
  std::optional<std::string> controlId;
  std::optional<std::string> reason;
  bool operator==(const MeditechFocusEvent&) const = default;
  // "MeditechFocusEvent(focused: true, controlId: ctl-1, reason: null)".
  std::string toString() const;
};

using MeditechSpeechApiFault = app::MeditechSpeechApiFault;
std::string_view wireName(MeditechSpeechApiFault fault);
// The fault whose wire name is `reason`; unknown for anything else.
MeditechSpeechApiFault speechApiFaultFromWire(std::string_view reason);

struct MeditechExtensionIdentity {
  std::optional<std::string> build;
  std::optional<std::string> extensionId;
  std::optional<std::string> installType;
  std::optional<std::string> store;
  std::optional<std::string> browser;
  std::optional<std::string> browserVersion;
  std::set<std::string> capabilities;
  bool reported = false;
  bool operator==(const MeditechExtensionIdentity&) const = default;

  static MeditechExtensionIdentity unreported() { return {}; }
  // None for an absent or empty text or text that is not a JSON object.
  // Each text value (and capability) is kept only when it matches
  // [A-Za-z0-9._-]{1,48}.
  static std::optional<MeditechExtensionIdentity> parse(std::string_view text);

  bool hasCapability(std::string_view capability) const;
  // "unreported", the build, or "unknown" for a reported identity without
  // one: the cloud log's label of the extension build.
  std::string label() const;
  // The log form of the identity ("build=... browser=a/b install=...").
  std::string description() const;
  std::string toString() const;
};

// The host's argument readers (the argument as a map, null for no map).
bool hostBool(const uiruntime::ChannelMap* arguments, std::string_view key);
// A string argument; none when absent or of another kind.
std::optional<std::string> hostText(const uiruntime::ChannelMap* arguments, std::string_view key);
// A control id as the extension names it: none when it is not a string.
std::optional<std::string> hostControlId(const uiruntime::ChannelValue* value);
std::optional<std::string> hostControlId(const uiruntime::ChannelMap* arguments, std::string_view key);
// A 32- or 64-bit integer; none for anything else (a double included).
std::optional<long long> hostInteger(const uiruntime::ChannelValue* value);

}  // namespace app::meditech
