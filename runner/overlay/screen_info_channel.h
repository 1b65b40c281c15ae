#pragma once
// The channel "com.lumora/screen_info" on the main engine: the primary
// screen's work area and size, for the tour card's first place before the
// overlay is visible. The work area is the window manager's, as the
// overlay's placement takes it.
#include <memory>
#include <optional>

#include "runner/overlay/overlay_geometry.h"
#include "uiruntime/channel/method_channel.h"

namespace runner {

inline constexpr const char* kScreenInfoChannel = "com.lumora/screen_info";

// "getWorkArea": {left, top, right, bottom, width, height} of the primary
// work area, doubles; error "UNAVAILABLE" "Failed to get work area" without
// a screen. "getScreenSize": {width, height} of the primary screen, 0 each
// without one. Any other method: not implemented.
uiruntime::MethodResult HandleScreenInfoCall(const uiruntime::MethodCall& call,
                                             const std::optional<MonitorRecord>& primary);

// Creates the channel on the host side of `messenger`, reading the primary
// screen afresh for every call; the caller keeps it.
std::unique_ptr<uiruntime::MethodChannel> RegisterScreenInfoChannel(uiruntime::Messenger& messenger);

}  // namespace runner
