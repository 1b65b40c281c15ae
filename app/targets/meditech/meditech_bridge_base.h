#pragma once
// What the local and the in-session MEDITECH bridges share: the link state
// the extension reports (connected, the focused control, version and
// identity), the focus and connection streams, the handling of the host's
// focus and connection calls, and the speech primitives every MEDITECH text
// operation is built from (current control, read, range, set range, write).
// Each primitive answers none or false on any failure; none throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"
#include "app/targets/meditech/broadcast.h"
#include "app/targets/meditech/meditech_records.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/channel/method_result.h"

namespace app::meditech {

// A MEDITECH selection as the extension gives it: an anchor and a signed
// length.
struct MeditechRange {
  std::int64_t point = 0;
  std::int64_t extent = 0;
  bool operator==(const MeditechRange&) const = default;
  // [start, end) ordered and clamped to a text of `length` characters.
  std::int64_t start(std::int64_t length) const;
  std::int64_t end(std::int64_t length) const;
  // Ordered, for when the text is not at hand: never before 0, and the end
  // may lie past the end of the text.
  std::int64_t unboundedStart() const;
  std::int64_t unboundedEnd() const;
};

// The reply of "meditechGetRange": a map with integer "point" and
// "extent"; anything else is no range.
std::optional<MeditechRange> rangeFromReply(const uiruntime::ChannelValue& reply);

class MeditechBridgeBase {
 public:
  virtual ~MeditechBridgeBase() = default;
  MeditechBridgeBase() = default;
  MeditechBridgeBase(const MeditechBridgeBase&) = delete;
  MeditechBridgeBase& operator=(const MeditechBridgeBase&) = delete;

  bool connected() const { return connected_; }
  bool controlFocused() const { return controlFocused_; }
  // The last control the extension reported focused; none without one.
  const std::optional<std::string>& controlId() const { return controlId_; }
  const std::optional<std::int64_t>& extensionVersion() const { return extensionVersion_; }
  const std::optional<MeditechExtensionIdentity>& identity() const { return identity_; }

  Subscription listenFocus(std::function<void(MeditechFocusEvent)> listener) {
    return focus_.subscribe(std::move(listener));
  }
  Subscription listenConnection(std::function<void(bool)> listener) {
    return connection_.subscribe(std::move(listener));
  }

  // The host's calls into the module; every call is answered with null.
  virtual uiruntime::MethodResult handleIncomingCall(const uiruntime::MethodCall& call) = 0;

  // One call on the bridge's channel: the answer's value, none on failure.
  virtual QCoro::Task<std::optional<uiruntime::ChannelValue>> call(std::string method,
                                                                   uiruntime::ChannelValue arguments) = 0;

  // The speech primitives. The current control is none when the extension
  // names none (an empty id) as well as on failure.
  QCoro::Task<std::optional<std::string>> getCurrentControl();
  QCoro::Task<std::optional<std::string>> initialize();
  QCoro::Task<std::optional<Text>> read(std::string controlId);
  QCoro::Task<std::optional<MeditechRange>> getRange(std::string controlId);
  QCoro::Task<bool> setRange(std::string controlId, std::int64_t point, std::int64_t extent);
  QCoro::Task<bool> write(std::string controlId, std::int64_t point, std::int64_t extent, Text text);

  // What the test-mode server reports after it read the current control.
  void synthesizeFocus(const std::optional<std::string>& controlId);

 protected:
  void applyFocusCall(const uiruntime::ChannelMap* arguments);
  void applyConnectionCall(const uiruntime::ChannelMap* arguments);

  // What the local bridge adds: its event count and its recorder.
  virtual void noteNativeEvent() {}
  virtual void noteFocusFrame(const std::optional<std::string>& controlId, bool focused) {
    (void)controlId;
    (void)focused;
  }
  virtual void noteLinkState(bool up, const std::optional<MeditechExtensionIdentity>& identity) {
    (void)up;
    (void)identity;
  }

 private:
  void markConnected();
  QCoro::Task<std::optional<std::string>> callForControl(std::string method);

  bool connected_ = false;
  bool controlFocused_ = false;
  std::optional<std::string> controlId_;
  std::optional<std::int64_t> extensionVersion_;
  std::optional<MeditechExtensionIdentity> identity_;
  Broadcast<MeditechFocusEvent> focus_;
  Broadcast<bool> connection_;
};

// The handler to put on the module's end of the bridge's channel: each host
// call goes to the bridge and is answered with null.
uiruntime::MethodHandler incomingHandler(MeditechBridgeBase& bridge);
// The module's end of `channelName` with that handler on it; the bridge
// outlives it.
std::unique_ptr<uiruntime::MethodChannel> listenOnChannel(uiruntime::Messenger& messenger, std::string channelName,
                                                          MeditechBridgeBase& bridge);

// "meditech:" + the control id: the focus key of a MEDITECH field read
// through the browser-extension bridge (passive learning and the edit
// observation take the control id back after the prefix).
inline constexpr std::string_view kMeditechFocusKeyPrefix = "meditech:";
Text meditechSurfaceKey(std::string_view controlId);

// A MEDITECH field's text and range as the shared focused-field record, a
// text-pattern surface with precise offsets: the caret at the range's point
// and the selection over the range, both clamped to the text; without a
// range both sit at the end of the text.
FocusedTextInfo meditechFieldInfo(std::string_view controlId, Text text, const std::optional<MeditechRange>& range);

// The field read through the bridge, on either bridge: none for an empty
// control id or a field without text.
QCoro::Task<std::optional<FocusedTextInfo>> readFocusedTextInfo(MeditechBridgeBase& bridge, std::string controlId);

}  // namespace app::meditech
