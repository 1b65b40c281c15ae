#include "runner/overlay/overlay_host_channel.h"

#include <string_view>

#include "runner/overlay/overlay_relay.h"
#include "uiruntime/channel/channel_args.h"

namespace runner {

namespace {

bool is_window_call(std::string_view method) {
  for (std::string_view name : {"createOverlayEngine", "showOverlay", "hideOverlay", "moveOverlay", "resizeOverlay",
                                "closeOverlay", "releaseOverlayKeyboardFocus", "setTourCardWindow"}) {
    if (method == name) return true;
  }
  return false;
}

}  // namespace

OverlayHostChannel::OverlayHostChannel(uiruntime::Messenger& main, OverlayHostState& state)
    : channel_(main, uiruntime::MessengerSide::Host, kNativeOverlayHostChannel), state_(state) {
  channel_.setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    reply.send(HandleOverlayCall(call));
  });
}

OverlayHostChannel::~OverlayHostChannel() = default;

uiruntime::MethodResult OverlayHostChannel::HandleOverlayCall(const uiruntime::MethodCall& call) {
  if (is_window_call(call.method)) {
    if (windows_ != nullptr) return windows_->handleWindowCall(call);
    if (call.method == "createOverlayEngine") {
      return uiruntime::MethodResult::error("CREATE_FAILED", "Failed to create overlay engine");
    }
    return uiruntime::MethodResult::success();
  }
  std::optional<std::vector<OverlayRelayCall>> relays = RelayForHostCall(call);
  if (!relays) return uiruntime::MethodResult::notImplemented();

  const uiruntime::ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  if (call.method == "setScratchpadTransferring") {
    state_.transfer_region = uiruntime::ReadMapBool(map, "active");
    if (windows_ != nullptr) windows_->UpdateOverlayWindowRegion();
  } else if (call.method == "setOverlayFlowState") {
    const std::string header = uiruntime::ReadMapString(map, "headerLabel");
    if (header == "Scratchpad") state_.ehr_scratchpad_mode = uiruntime::ReadMapBool(map, "ehrScratchpad");
    if (const uiruntime::ChannelValue* given = map != nullptr ? map->find("headerLabel") : nullptr;
        given != nullptr && given->get<std::string>() != nullptr) {
      header_label_ = header;
    }
    flow_state_ = uiruntime::ReadMapString(map, "flowState");
  }
  const bool pad_shown = header_label_ == "Scratchpad" && (flow_state_ == "pending" || flow_state_ == "recording") &&
                         !state_.transfer_region;
  if (pad_shown != pad_panel_shown_) {
    pad_panel_shown_ = pad_shown;
    if (windows_ != nullptr) windows_->setPadPanelShown(pad_shown);
  }
  // Pushes before the overlay engine exists, or after it closed, are
  // dropped; the main engine is answered all the same.
  if (state_.control != nullptr) {
    for (OverlayRelayCall& relay : *relays) state_.control->send(std::move(relay.method), std::move(relay.arguments));
  }
  return uiruntime::MethodResult::success();
}

}  // namespace runner
