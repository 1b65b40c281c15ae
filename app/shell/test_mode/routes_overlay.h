#pragma once
// The test-automation routes of the overlay: "GET /testcmd/overlay_diagnostics"
// passes on what the desktop program reports of the overlay's windows (an
// empty object when it reports nothing), and "POST /testcmd/overlay_probe"
// shows the overlay ("show") or pushes its placements and shows it
// ("reposition"); "POST /testcmd/tour_card" sends the card of its body
// through the main side's tour card sender, as the onboarding tours do,
// and answers once the desktop program took it.
#include <functional>

#include "base/json.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

class DesktopOverlayEngine;
class TestModeServer;

struct TestModeOverlayRouteDeps {
  // None before the overlay exists.
  std::function<DesktopOverlayEngine*()> engine;
};

// A channel value as JSON: maps with text keys as objects (other keys
// written as their JSON text), lists and number lists as arrays, bytes
// and custom values as null.
base::Json channelValueJson(const uiruntime::ChannelValue& value);

void addOverlayRoutes(TestModeServer& server, TestModeOverlayRouteDeps deps);

}  // namespace app
