#pragma once
// The overlay engine's handler of "com.lumora/overlay_control": each
// relayed call read (wrong types count as absent, a missing map as an
// empty one) and applied to the state; every call is answered null, an
// unknown one does nothing. Log lines carry lengths, never the texts.
#include <functional>
#include <optional>

#include "app/overlay/view/overlay_state_service.h"
#include "uiruntime/channel/method_result.h"

namespace app {

class OverlayControlHandler {
 public:
  // The placements the state does not keep go to the placement coordinator.
  struct PlacementSink {
    std::function<void(std::optional<OverlayPlacement> pill, std::optional<OverlayPlacement> scratchpad)> replace;
    std::function<void(OverlayView view, const OverlayPlacement& placement)> commit;
  };

  OverlayControlHandler(OverlayStateService& state, PlacementSink placements)
      : state_(state), placements_(std::move(placements)) {}

  void handle(const uiruntime::MethodCall& call);

 private:
  OverlayStateService& state_;
  PlacementSink placements_;
};

}  // namespace app
