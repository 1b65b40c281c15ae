/*
 * Host calls come in by method name, update the link state or go out to subscribers, and are
 * answered with success. Outgoing calls share one path, `call`, which hands the bridge's links to
 * callMeditech; the field-navigation bridge is given its own invoke and scheduler instead. An
 * extension diagnostic goes to the log first and then, if it tells of the page's visibility, to
 * the visibility listeners.
 */
#include "app/targets/meditech/native_meditech_bridge.h"

#include "app/injection/datasources/local_text_datasource.h"
#include "base/json.h"
#include "uiruntime/channel/channel_args.h"

namespace app::meditech {

std::optional<bool> pageVisibilityOf(std::string_view diagnostic) {
  if (diagnostic.empty()) return std::nullopt;
  base::JsonParseError error;
  const base::Json value = base::parse_outside_json(diagnostic, error);
  if (!value.is_object()) return std::nullopt;
  const auto vis = value.find("vis");
  if (vis == value.end() || !vis->is_string()) return std::nullopt;
  const auto driving = value.find("fromDrivingTab");
  // Only an explicit false drops the report; a missing or non-boolean flag counts as the driving
  // tab. So {"vis":"hidden"} gives false, while {"vis":"visible","fromDrivingTab":false} gives
  // none.
  if (driving != value.end() && driving->is_boolean() && !driving->get<bool>()) return std::nullopt;
  // Any string other than "visible" counts as hidden.
  return vis->get_ref<const std::string&>() == "visible";
}

uiruntime::MethodResult NativeMeditechBridge::handleIncomingCall(const uiruntime::MethodCall& call) {
  const uiruntime::ChannelMap* arguments = uiruntime::ArgumentMap(call.arguments);
  if (call.method == "onMeditechFocusChanged") {
    applyFocusCall(arguments);
  } else if (call.method == "onMeditechConnectionChanged") {
    applyConnectionCall(arguments);
  } else if (call.method == "onMeditechSpeechApiUnavailable") {
    const std::optional<std::string> reason = hostText(arguments, "reason");
    // A missing reason is passed on as an empty string, so the fault still reaches the listeners.
    speechApiFaults_.publish(speechApiFaultFromWire(reason.value_or(std::string())), hostBool(arguments, "permanent"));
  } else if (call.method == "onMeditechExtensionDiag") {
    applyExtensionDiag(arguments);
  } else if (call.method == "onMeditechFieldNavigation") {
    fieldNavigation_.publish(parseFieldNavigationDirection(hostText(arguments, "direction")));
  }
  // A method name that matches no branch ends here too, so the host gets no error for it.
  return uiruntime::MethodResult::success();
}

void NativeMeditechBridge::applyExtensionDiag(const uiruntime::ChannelMap* arguments) {
  const std::string text = hostText(arguments, "json").value_or(std::string());
  links_.diag.logExtensionDiag(text);
  // The condition tests whether there is an answer, not the answer itself, so a hidden page
  // (false) is published as well.
  if (const std::optional<bool> visible = pageVisibilityOf(text)) pageVisibility_.publish(*visible);
}

QCoro::Task<std::optional<uiruntime::ChannelValue>> NativeMeditechBridge::call(std::string method,
                                                                               uiruntime::ChannelValue arguments) {
  co_return co_await callMeditech(links_, std::move(method), std::move(arguments));
}

QCoro::Task<std::optional<std::string>> NativeMeditechBridge::findFocusedControl() {
  std::string method("meditechFindFocusedControl");
  uiruntime::ChannelValue none;
  const std::optional<uiruntime::ChannelValue> reply = co_await call(std::move(method), std::move(none));
  if (!reply) co_return std::nullopt;
  std::optional<std::string> control = hostControlId(&*reply);
  // An empty id becomes none, which leaves callers a single case for "no control has the focus".
  if (control && control->empty()) co_return std::nullopt;
  co_return control;
}

std::unique_ptr<FieldNavigationBridge> NativeMeditechBridge::fieldNavigationBridge() {
  // The lambda keeps a pointer to this bridge, so the bridge must still exist whenever the
  // returned object subscribes to connection changes.
  return std::make_unique<MeditechFieldNavigationBridge>(
      links_.invoke, links_.scheduler,
      [this](FieldNavigationBridge::Connection onChange) { return listenConnection(std::move(onChange)); });
}

}  // namespace app::meditech
