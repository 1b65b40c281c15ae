#pragma once
// What the main engine's state pushes on com.lumora/native_overlay_host
// become on com.lumora/overlay_control: the overlay engine's name for each
// and a new map of the keys it reads, normalised on the way (empty texts as
// null, 32-bit fields in range, durations in 64 bits). Four pushes pass
// their map on unchanged; the overlay engine checks those itself.
#include <optional>
#include <string>
#include <vector>

#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace runner {

inline constexpr const char* kNativeOverlayHostChannel = "com.lumora/native_overlay_host";
inline constexpr const char* kOverlayControlChannel = "com.lumora/overlay_control";

struct OverlayRelayCall {
  std::string method;
  uiruntime::ChannelValue arguments;
  bool operator==(const OverlayRelayCall&) const = default;
};

// The relays of a main-engine call, in the order they are sent (possibly
// none: a pass-through push without a map relays nothing); nullopt when
// the method is not one of the state pushes.
std::optional<std::vector<OverlayRelayCall>> RelayForHostCall(const uiruntime::MethodCall& call);

// A 32-bit or 64-bit integer as a 32-bit field; anything else, and a value
// outside the 32-bit range, gives -1.
std::int32_t ReadRelayedInt32(const uiruntime::ChannelMap* map, std::string_view key);

}  // namespace runner
