#pragma once
// The local MEDITECH bridge: the module's side of "com.ovelin/meditech",
// which the desktop program serves for the browser extension. The host's
// calls arrive through handleIncomingCall: focus and connection reports,
// speech-interface faults, field navigation and the extension's
// diagnostics (which also tell whether the driving tab's page is visible).
// Every call the module makes on the channel goes through the timed, counted
// call (meditech_call.h).
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/enums/scratchpad_enums.h"
#include "app/targets/field_navigation_intercept.h"
#include "app/targets/meditech/meditech_bridge_base.h"
#include "app/targets/meditech/meditech_call.h"

namespace app::meditech {

class NativeMeditechBridge final : public MeditechBridgeBase {
 public:
  static constexpr std::string_view kChannel = "com.ovelin/meditech";

  explicit NativeMeditechBridge(MeditechCallLinks links) : links_(std::move(links)) {}

  uiruntime::MethodResult handleIncomingCall(const uiruntime::MethodCall& call) override;
  QCoro::Task<std::optional<uiruntime::ChannelValue>> call(std::string method,
                                                           uiruntime::ChannelValue arguments) override;

  // The control that has the focus in the driving tab; none when no control
  // has it or on any failure.
  QCoro::Task<std::optional<std::string>> findFocusedControl();

  // The field-navigation interception on this channel: its call has its
  // own bound and is not counted; its reconnects are this bridge's.
  std::unique_ptr<FieldNavigationBridge> fieldNavigationBridge();

  int nativeEventCount() const { return nativeEventCount_; }
  MeditechDiag& diag() { return links_.diag; }

  Subscription listenFieldNavigation(std::function<void(FieldNavigationDirection)> listener) {
    return fieldNavigation_.subscribe(std::move(listener));
  }
  // The fault and whether the extension says it is permanent.
  Subscription listenSpeechApiFault(std::function<void(MeditechSpeechApiFault, bool)> listener) {
    return speechApiFaults_.subscribe(std::move(listener));
  }
  // True when the driving tab's page became visible, false when hidden.
  Subscription listenPageVisibility(std::function<void(bool)> listener) {
    return pageVisibility_.subscribe(std::move(listener));
  }

 protected:
  void noteNativeEvent() override { ++nativeEventCount_; }
  void noteFocusFrame(const std::optional<std::string>& controlId, bool focused) override {
    links_.diag.noteFocusFrame(controlId, focused);
  }
  void noteLinkState(bool up, const std::optional<MeditechExtensionIdentity>& identity) override {
    links_.diag.setLinkState(up, identity);
  }

 private:
  void applyExtensionDiag(const uiruntime::ChannelMap* arguments);

  MeditechCallLinks links_;
  int nativeEventCount_ = 0;
  Broadcast<FieldNavigationDirection> fieldNavigation_;
  Broadcast<MeditechSpeechApiFault, bool> speechApiFaults_;
  Broadcast<bool> pageVisibility_;
};

// Whether an extension diagnostic reports the driving tab's page visible
// (true) or hidden (false); none when it says nothing of it, is not a JSON
// object, comes from another tab or is too large to be real.
std::optional<bool> pageVisibilityOf(std::string_view diagnostic);

}  // namespace app::meditech
