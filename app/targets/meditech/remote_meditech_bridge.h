#pragma once
// The MEDITECH bridge inside a remote session: the module's side of
// "com.ovelin/meditech_citrix", where the desktop program relays the
// session-side bridge's extension. It keeps the same link state and focus
// and connection streams as the local bridge, without the local bridge's
// counting and recorder; its calls are plain (a failure is none or false).
#include <optional>
#include <string>

#include "app/targets/bridge_call.h"
#include "app/targets/field_navigation_intercept.h"
#include "app/targets/meditech/meditech_bridge_base.h"

namespace app::meditech {

class RemoteMeditechBridge final : public MeditechBridgeBase {
 public:
  static constexpr std::string_view kChannel = "com.ovelin/meditech_citrix";

  explicit RemoteMeditechBridge(ChannelInvoke invoke) : invoke_(std::move(invoke)) {}

  // Focus and connection reports; other calls are ignored.
  uiruntime::MethodResult handleIncomingCall(const uiruntime::MethodCall& call) override;
  QCoro::Task<std::optional<uiruntime::ChannelValue>> call(std::string method,
                                                           uiruntime::ChannelValue arguments) override;

  // The session's extension cannot intercept field navigation: it answers
  // false; its reconnects are this bridge's.
  std::unique_ptr<FieldNavigationBridge> fieldNavigationBridge() {
    return std::make_unique<RemoteMeditechFieldNavigationBridge>(
        [this](FieldNavigationBridge::Connection onChange) { return listenConnection(std::move(onChange)); });
  }

 private:
  ChannelInvoke invoke_;
};

}  // namespace app::meditech
