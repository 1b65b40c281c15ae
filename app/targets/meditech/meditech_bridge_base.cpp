#include "app/targets/meditech/meditech_bridge_base.h"

#include <algorithm>

namespace app::meditech {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// Far beyond any field, small enough that point + extent never overflows.
constexpr std::int64_t kOffsetLimit = std::int64_t{1} << 40;

std::int64_t bounded(long long value) { return std::clamp<std::int64_t>(value, -kOffsetLimit, kOffsetLimit); }

}  // namespace

std::int64_t MeditechRange::start(std::int64_t length) const {
  return std::clamp<std::int64_t>(std::min(point, point + extent), 0, std::max<std::int64_t>(length, 0));
}

std::int64_t MeditechRange::end(std::int64_t length) const {
  return std::clamp<std::int64_t>(std::max(point, point + extent), 0, std::max<std::int64_t>(length, 0));
}

std::int64_t MeditechRange::unboundedStart() const { return std::max<std::int64_t>(std::min(point, point + extent), 0); }

std::int64_t MeditechRange::unboundedEnd() const { return std::max<std::int64_t>(std::max(point, point + extent), 0); }

std::optional<MeditechRange> rangeFromReply(const ChannelValue& reply) {
  const ChannelMap* map = reply.map();
  if (map == nullptr) return std::nullopt;
  const std::optional<long long> point = hostInteger(map->find("point"));
  const std::optional<long long> extent = hostInteger(map->find("extent"));
  if (!point || !extent) return std::nullopt;
  return MeditechRange{bounded(*point), bounded(*extent)};
}

QCoro::Task<std::optional<std::string>> MeditechBridgeBase::callForControl(std::string method) {
  ChannelValue none;
  const std::optional<ChannelValue> reply = co_await call(std::move(method), std::move(none));
  if (!reply) co_return std::nullopt;
  co_return hostControlId(&*reply);
}

QCoro::Task<std::optional<std::string>> MeditechBridgeBase::getCurrentControl() {
  std::string method("meditechGetCurrentControl");
  std::optional<std::string> control = co_await callForControl(std::move(method));
  if (control && control->empty()) co_return std::nullopt;
  co_return control;
}

QCoro::Task<std::optional<std::string>> MeditechBridgeBase::initialize() {
  std::string method("meditechInitialize");
  ChannelValue none;
  const std::optional<ChannelValue> reply = co_await call(std::move(method), std::move(none));
  if (!reply || reply->string() == nullptr) co_return std::nullopt;
  co_return *reply->string();
}

QCoro::Task<std::optional<Text>> MeditechBridgeBase::read(std::string controlId) {
  std::string method("meditechRead");
  ChannelValue arguments(ChannelMap{{"controlId", std::move(controlId)}});
  const std::optional<ChannelValue> reply = co_await call(std::move(method), std::move(arguments));
  if (!reply || reply->string() == nullptr) co_return std::nullopt;
  co_return toText(*reply->string());
}

QCoro::Task<std::optional<MeditechRange>> MeditechBridgeBase::getRange(std::string controlId) {
  std::string method("meditechGetRange");
  ChannelValue arguments(ChannelMap{{"controlId", std::move(controlId)}});
  const std::optional<ChannelValue> reply = co_await call(std::move(method), std::move(arguments));
  if (!reply) co_return std::nullopt;
  co_return rangeFromReply(*reply);
}

QCoro::Task<bool> MeditechBridgeBase::setRange(std::string controlId, std::int64_t point, std::int64_t extent) {
  std::string method("meditechSetRange");
  ChannelValue arguments(ChannelMap{{"controlId", std::move(controlId)}, {"point", point}, {"extent", extent}});
  const std::optional<ChannelValue> reply = co_await call(std::move(method), std::move(arguments));
  co_return reply && reply->get<bool>() != nullptr && *reply->get<bool>();
}

QCoro::Task<bool> MeditechBridgeBase::write(std::string controlId, std::int64_t point, std::int64_t extent, Text text) {
  std::string method("meditechWrite");
  ChannelValue arguments(
      ChannelMap{{"controlId", std::move(controlId)}, {"point", point}, {"extent", extent}, {"text", toUtf8(text)}});
  const std::optional<ChannelValue> reply = co_await call(std::move(method), std::move(arguments));
  co_return reply && reply->get<bool>() != nullptr && *reply->get<bool>();
}

void MeditechBridgeBase::markConnected() {
  if (connected_) return;
  connected_ = true;
  noteLinkState(true, std::nullopt);
  connection_.publish(true);
}

void MeditechBridgeBase::applyFocusCall(const ChannelMap* arguments) {
  noteNativeEvent();
  const bool focused = hostBool(arguments, "focused");
  std::optional<std::string> control = hostControlId(arguments, "controlId");
  noteFocusFrame(control, focused);
  controlFocused_ = focused && control && !control->empty();
  controlId_ = controlFocused_ ? control : std::nullopt;
  if (controlFocused_) markConnected();
  focus_.publish(MeditechFocusEvent{focused, std::move(control), hostText(arguments, "reason")});
}

void MeditechBridgeBase::applyConnectionCall(const ChannelMap* arguments) {
  noteNativeEvent();
  const bool up = hostBool(arguments, "connected");
  if (up) {
    const std::optional<long long> version =
        hostInteger(arguments == nullptr ? nullptr : arguments->find("extensionVersion"));
    extensionVersion_ = version ? std::optional<std::int64_t>(*version) : std::nullopt;
    const std::optional<std::string> text = hostText(arguments, "extensionIdentity");
    identity_ = MeditechExtensionIdentity::parse(text.value_or(std::string()))
                    .value_or(MeditechExtensionIdentity::unreported());
  } else {
    extensionVersion_.reset();
    identity_.reset();
  }
  connected_ = up;
  noteLinkState(up, identity_);
  if (!up) {
    controlFocused_ = false;
    controlId_.reset();
  }
  connection_.publish(up);
}

void MeditechBridgeBase::synthesizeFocus(const std::optional<std::string>& controlId) {
  const ChannelValue given = controlId ? ChannelValue(*controlId) : ChannelValue();
  const std::optional<std::string> control = hostControlId(&given);
  controlFocused_ = control && !control->empty();
  controlId_ = controlFocused_ ? control : std::nullopt;
  if (controlFocused_) markConnected();
  focus_.publish(MeditechFocusEvent{true, control, std::nullopt});
}

uiruntime::MethodHandler incomingHandler(MeditechBridgeBase& bridge) {
  return [&bridge](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    reply.send(bridge.handleIncomingCall(call));
  };
}

std::unique_ptr<uiruntime::MethodChannel> listenOnChannel(uiruntime::Messenger& messenger, std::string channelName,
                                                          MeditechBridgeBase& bridge) {
  auto channel = std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Engine,
                                                            std::move(channelName));
  channel->setMethodCallHandler(incomingHandler(bridge));
  return channel;
}

Text meditechSurfaceKey(std::string_view controlId) {
  std::string key(kMeditechFocusKeyPrefix);
  key += controlId;
  return toText(key);
}

// The range is ordered and held to the text: a backward selection (point 6,
// extent -4 in "0123456789") read as 6..2 would put the text after the
// selection ("23456789") over the text before the caret ("012345") in the
// context every commit is spaced and cased by, and a point past the end
// would read offsets the field does not have.
FocusedTextInfo meditechFieldInfo(std::string_view controlId, Text text, const std::optional<MeditechRange>& range) {
  const auto length = static_cast<std::int64_t>(text.size());
  const std::int64_t caret = range ? std::clamp<std::int64_t>(range->point, 0, length) : length;
  const std::int64_t start = range ? range->start(length) : length;
  const std::int64_t end = range ? range->end(length) : length;
  return FocusedTextInfo(FocusedTextInfoFields{.text = std::move(text),
                                               .caret = caret,
                                               .selectionStart = start,
                                               .selectionEnd = end,
                                               .focusKey = meditechSurfaceKey(controlId),
                                               .rootWindowHandle = std::nullopt,
                                               .textPattern = true,
                                               .valuePattern = false,
                                               .win32Edit = false,
                                               .canSetSelection = true,
                                               .canReplaceSelection = true,
                                               .isTextField = true,
                                               .nativeSelectedText = std::nullopt,
                                               .windowed = false,
                                               .textSliceStartOffset = 0,
                                               .textWindowClippedStart = false,
                                               .textWindowClippedEnd = false,
                                               .preciseOffsets = true,
                                               .browserTextPattern = false});
}

QCoro::Task<std::optional<FocusedTextInfo>> readFocusedTextInfo(MeditechBridgeBase& bridge, std::string controlId) {
  if (controlId.empty()) co_return std::nullopt;
  std::optional<Text> text = co_await bridge.read(controlId);
  if (!text) co_return std::nullopt;
  const std::optional<MeditechRange> range = co_await bridge.getRange(controlId);
  co_return meditechFieldInfo(controlId, std::move(*text), range);
}

}  // namespace app::meditech
