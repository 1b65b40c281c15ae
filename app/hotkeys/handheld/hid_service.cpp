/*
 * Turns the argument map of a channel call into a typed button event and passes it on in a fixed
 * order: the log line, the single handler, then the listeners. Decoding has three outcomes: no map
 * at all, a value of the wrong type, and an event whose missing values are filled in. The first
 * two are logged as warnings and go no further, and of these just the wrong type answers the
 * caller with an error. The handler slot carries a counter id, so a late clear by a former owner
 * changes nothing.
 */
#include "app/hotkeys/handheld/hid_service.h"

#include <utility>

#include "app/core/logging/logging_service.h"

namespace app {
namespace {

using uiruntime::ChannelValue;

constexpr std::string_view kTag = "HIDService";

// A decoded argument, or the wrong type; an absent or null value is none.
template <class T>
struct Read {
  // Empty both for a missing value and for a wrong type; wrongType tells the two apart.
  std::optional<T> value;
  bool wrongType = false;
};

Read<Text> readText(const uiruntime::ChannelMap& map, std::string_view key) {
  const ChannelValue* value = map.find(key);
  if (value == nullptr || value->isNull()) return {};
  const std::string* text = value->string();
  if (text == nullptr) return {.value = std::nullopt, .wrongType = true};
  return {.value = toText(*text), .wrongType = false};
}

Read<bool> readBool(const uiruntime::ChannelMap& map, std::string_view key) {
  const ChannelValue* value = map.find(key);
  if (value == nullptr || value->isNull()) return {};
  const bool* flag = value->get<bool>();
  if (flag == nullptr) return {.value = std::nullopt, .wrongType = true};
  return {.value = *flag, .wrongType = false};
}

Read<std::int64_t> readInt(const uiruntime::ChannelMap& map, std::string_view key) {
  const ChannelValue* value = map.find(key);
  if (value == nullptr || value->isNull()) return {};
  // An integer may be held in either width, so both are tried and widened to 64 bits. Anything
  // else counts as the wrong type.
  if (const auto* small = value->get<std::int32_t>()) return {.value = *small, .wrongType = false};
  if (const auto* large = value->get<std::int64_t>()) return {.value = *large, .wrongType = false};
  return {.value = std::nullopt, .wrongType = true};
}

}  // namespace

std::string hidFieldText(const Text& text, std::string_view whenEmpty) {
  return text.empty() ? std::string(whenEmpty) : toUtf8(text);
}

std::string hidIdText(const std::optional<std::int64_t>& id) { return id ? std::to_string(*id) : "unknown"; }

std::optional<std::variant<HIDButtonEvent, HidArgumentError>> decodeHidButtonEvent(const ChannelValue& arguments) {
  const uiruntime::ChannelMap* map = arguments.map();
  if (map == nullptr) return std::nullopt;
  HIDButtonEventFields fields;
  // Keeps the first bad key in reading order: with both "source" and "pressed" of the wrong type,
  // the error names "source".
  std::optional<std::string> wrong;
  const auto text = [&](std::string_view key, Text& into) {
    Read<Text> read = readText(*map, key);
    if (read.wrongType && !wrong) wrong = std::string(key);
    if (read.value) into = std::move(*read.value);
  };
  Text action;
  text("action", action);
  text("deviceName", fields.device);
  text("buttonName", fields.button);
  text("hidEventId", fields.hidEventId);
  text("source", fields.source);
  text("devicePathHash", fields.devicePathHash);
  text("reportSignature", fields.reportSignature);
  text("nativeHint", fields.nativeHint);
  const Read<bool> pressed = readBool(*map, "pressed");
  if (pressed.wrongType && !wrong) wrong = "pressed";
  const Read<std::int64_t> vendor = readInt(*map, "vendorId");
  if (vendor.wrongType && !wrong) wrong = "vendorId";
  const Read<std::int64_t> product = readInt(*map, "productId");
  if (product.wrongType && !wrong) wrong = "productId";
  // Checked once all keys are read, so a partly decoded event does not leave this function.
  if (wrong) return HidArgumentError{*wrong};
  // An action text that decodeWire does not recognise is no error: the event goes on as unknown,
  // and is still logged and delivered.
  fields.action = decodeWire<HIDButtonAction>(toUtf8(action)).value_or(HIDButtonAction::unknown);
  // A missing "pressed" reads as a release.
  fields.pressed = pressed.value.value_or(false);
  fields.vendorId = vendor.value;
  fields.productId = product.value;
  return HIDButtonEvent(std::move(fields));
}

std::string hidEventLine(const HIDButtonEvent& event) {
  return "HID button event: action=" + std::string(memberName(event->action)) +
         ", pressed=" + (event->pressed ? "true" : "false") + ", device=" + toUtf8(event->device) +
         ", button=" + toUtf8(event->button) + ", hidEventId=" + hidFieldText(event->hidEventId, "none") +
         ", source=" + hidFieldText(event->source, "unknown") + ", vendorId=" + hidIdText(event->vendorId) +
         ", productId=" + hidIdText(event->productId) + ", devicePathHash=" + hidFieldText(event->devicePathHash, "none") +
         ", reportSignature=" + hidFieldText(event->reportSignature, "none") +
         ", nativeHint=" + hidFieldText(event->nativeHint, "none");
}

uiruntime::MethodResult HIDService::handleMethodCall(const uiruntime::MethodCall& call) {
  if (call.method != kMethod) return uiruntime::MethodResult::success();
  const auto decoded = decodeHidButtonEvent(call.arguments);
  if (!decoded) {
    logging_.warning("HID button event with null arguments", kTag, LogDetails{});
    return uiruntime::MethodResult::success();
  }
  if (const auto* error = std::get_if<HidArgumentError>(&*decoded)) {
    logging_.warning("HID button event with a bad argument: " + error->key, kTag, LogDetails{});
    return uiruntime::MethodResult::error("INVALID_ARGS", "Argument " + error->key + " has the wrong type");
  }
  const HIDButtonEvent& event = std::get<HIDButtonEvent>(*decoded);
  logging_.info(hidEventLine(event), kTag);
  // A copy: the handler may replace itself.
  if (ButtonHandler handler = handler_) handler(event);
  // Listeners hear the event after the handler has returned, and also when no handler is set.
  events_.notify(event);
  return uiruntime::MethodResult::success();
}

uiruntime::ListenerId HIDService::setButtonHandler(ButtonHandler handler) {
  handler_ = std::move(handler);
  logging_.debug(std::string("HID button handler ") + (handler_ ? "registered" : "unregistered"), kTag);
  // The counter also moves on when the slot is emptied. If A gets 1 and B then gets 2, A's clear
  // with 1 does nothing, while B's clear with 2 empties the slot and leaves the counter at 3.
  return ++handlerId_;
}

void HIDService::clearButtonHandler(uiruntime::ListenerId id) {
  if (id == handlerId_ && handler_) setButtonHandler({});
}

}  // namespace app
