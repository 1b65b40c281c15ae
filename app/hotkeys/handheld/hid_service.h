#pragma once
// HIDService (log tag "HIDService"): the buttons of handheld dictation
// microphones, from the desktop program's "onHIDButtonEvent" calls on the
// text-automation channel and from the phone relay (device "Mobile
// Remote"). Each call is decoded into a HIDButtonEvent, logged, handed to
// the one button handler (the hotkey orchestrator's, while it is there)
// and then published to the listeners (the customisation screen).
//
// Everything runs on the UI thread; the handler runs inside the call.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/store/records/hotkey_records.h"
#include "uiruntime/channel/method_result.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;


// The key of the argument whose value has the wrong type.
struct HidArgumentError {
  std::string key;
};

// The event of a call's arguments; none when they are absent or not a map.
std::optional<std::variant<HIDButtonEvent, HidArgumentError>> decodeHidButtonEvent(
    const uiruntime::ChannelValue& arguments);

std::string hidEventLine(const HIDButtonEvent& event);
// The log lines' forms of an event's fields: a text or the word for an
// empty one; an id in decimal or "unknown".
std::string hidFieldText(const Text& text, std::string_view whenEmpty);
std::string hidIdText(const std::optional<std::int64_t>& id);

class HIDService {
 public:
  static constexpr const char* kMethod = "onHIDButtonEvent";
  using ButtonHandler = std::function<void(const HIDButtonEvent&)>;

  explicit HIDService(LoggingService& logging) : logging_(logging) {}

  // Acts on "onHIDButtonEvent" only. Arguments of the wrong type answer
  // INVALID_ARGS naming the key, and nothing acts; every other call is
  // answered null.
  uiruntime::MethodResult handleMethodCall(const uiruntime::MethodCall& call);
  // Replaces the handler; an empty one clears it. The id clears it later
  // while it is still the one set, so that an orchestrator that goes never
  // removes the handler of the one that came after it.
  uiruntime::ListenerId setButtonHandler(ButtonHandler handler);
  void clearButtonHandler(uiruntime::ListenerId id);
  bool hasButtonHandler() const { return static_cast<bool>(handler_); }

  uiruntime::ListenerId listenEvents(std::function<void(const HIDButtonEvent&)> listener) {
    return events_.add(std::move(listener));
  }
  void cancelEventsListener(uiruntime::ListenerId id) { events_.remove(id); }

 private:
  LoggingService& logging_;
  ButtonHandler handler_;
  uiruntime::ListenerId handlerId_ = 0;
  uiruntime::Listeners<HIDButtonEvent> events_;
};

}  // namespace app
