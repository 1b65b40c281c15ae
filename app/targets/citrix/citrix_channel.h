#pragma once
// The module's side of the remote-session link: the client of the desktop
// program's "com.ovelin/citrix" channel, which reaches the bridge program
// running inside the remote session.
//
// Calls out: the connection calls (isAvailable, connect, ping, disconnect,
// getConnectionInfo) and the text operations sent into the session. A text
// operation made while the link is down first asks for one "connect"; when
// that does not answer true the operation gives false (or none) without
// its own call. A missing answer, a platform error or a reply of the wrong
// kind reads as false (or none); an exception of the invoke itself goes on
// to the caller.
//
// Calls in (the desktop program's notifications on the same channel):
// field navigation and the dictation key-up, each to its handler when one
// is set; the bridge's diagnostic frames (logged, then streamed); the link's
// loss and its connection info (each updates `connected` and is streamed).
// Arguments of the wrong kind read as their defaults, never as a failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_datasource.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/records/bridge_records.h"
#include "app/targets/bridge_call.h"
#include "app/targets/macro_mode_routing.h"
#include "app/targets/system_check/connection_probes.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;
class Scheduler;

// What the session's bridge reported; absent keys take their defaults and
// keys of the wrong kind count as absent.
CitrixConnectionInfo citrixConnectionInfoFromMap(const uiruntime::ChannelMap& map);

class CitrixChannel final : public CitrixProbeChannel, public RemoteSessionBridge {
 public:
  static constexpr std::string_view kChannel = "com.ovelin/citrix";

  // The direction text as the remote session sent it, "next" when it sent
  // none.
  using NavigationHandler = std::function<void(const std::string& direction)>;
  using KeyUpHandler = std::function<void()>;

  // `registerIncoming` puts the handler of the program's calls on the
  // channel now; `scheduler` times the waits between connection attempts.
  CitrixChannel(ChannelInvoke invoke, Scheduler& scheduler, LoggingService* logging = nullptr,
                const std::function<void(uiruntime::MethodHandler)>& registerIncoming = {});
  CitrixChannel(const CitrixChannel&) = delete;
  CitrixChannel& operator=(const CitrixChannel&) = delete;

  bool connected() const { return connected_; }

  // Connection calls.
  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<bool> connect();
  QCoro::Task<bool> ping() override;
  QCoro::Task<> disconnect();
  QCoro::Task<std::optional<CitrixConnectionInfo>> getConnectionInfo();
  // Up to three attempts of "connect" then "ping", 200 ms after the first
  // failed attempt and 400 ms after the second.
  QCoro::Task<bool> connectWithRetry() override;
  // From the last connection info seen, when it named one.
  std::optional<Text> serverVersion() override;

  // Text operations inside the session.
  QCoro::Task<bool> simulateKeyPress(int vkCode, bool ctrl, bool shift, bool alt);
  QCoro::Task<bool> tabNavigate(bool forward);
  QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText);
  // "insertMacro" for a text holding both "{{" and "}}", else "commitText".
  QCoro::Task<bool> commitText(Text text);
  QCoro::Task<bool> setMacroMode(bool active);
  // The caret window only when both sides are given.
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusInfo(std::optional<std::int64_t> windowBeforeChars,
                                                           std::optional<std::int64_t> windowAfterChars,
                                                           bool preferLocalWindow);

  // The streams.
  uiruntime::ListenerId listenConnectionInfo(std::function<void(const CitrixConnectionInfo&)> listener) {
    return connectionInfos_.add(std::move(listener));
  }
  void cancelConnectionInfo(uiruntime::ListenerId id) { connectionInfos_.remove(id); }
  uiruntime::ListenerId listenConnectionLost(std::function<void()> listener) {
    return connectionLosses_.add(std::move(listener));
  }
  void cancelConnectionLost(uiruntime::ListenerId id) { connectionLosses_.remove(id); }
  uiruntime::ListenerId listenBridgeDiagnostics(std::function<void(const uiruntime::ChannelMap&)> listener) {
    return diagnostics_.add(std::move(listener));
  }
  void cancelBridgeDiagnostics(uiruntime::ListenerId id) { diagnostics_.remove(id); }

  // The incoming-call handlers; none removes one.
  void setTabNavigationHandler(NavigationHandler handler) { navigationHandler_ = std::move(handler); }
  void setKeyUpHandler(KeyUpHandler handler) { keyUpHandler_ = std::move(handler); }

  // The session's own text automation goes over this link: ready once the
  // link is up (one "connect" asked while it is down), each call passed to
  // the channel as it is.
  QCoro::Task<bool> waitUntilReady() override { return ensureConnected(); }
  QCoro::Task<std::optional<uiruntime::MethodResult>> invoke(std::string method,
                                                             uiruntime::ChannelValue arguments) override {
    return invoke_(std::move(method), std::move(arguments));
  }

  // One call of the desktop program into the module; answered with null.
  void handleIncomingCall(const uiruntime::MethodCall& call);

 private:
  // The reply of a call that got a successful one; none otherwise.
  QCoro::Task<std::optional<uiruntime::ChannelValue>> callForValue(std::string method,
                                                                   uiruntime::ChannelValue arguments);
  // "connect" first when the link is down; false when that fails.
  QCoro::Task<bool> ensureConnected();
  QCoro::Task<bool> textCall(std::string method, uiruntime::ChannelValue arguments);

  ChannelInvoke invoke_;
  Scheduler& scheduler_;
  LoggingService* logging_;
  bool connected_ = false;
  std::optional<Text> serverVersion_;
  NavigationHandler navigationHandler_;
  KeyUpHandler keyUpHandler_;
  uiruntime::Listeners<CitrixConnectionInfo> connectionInfos_;
  uiruntime::Listeners<> connectionLosses_;
  uiruntime::Listeners<uiruntime::ChannelMap> diagnostics_;
};

// The channel over the desktop program's end on `messenger`: calls go out
// on it and the program's notifications come in on it, for as long as the
// channel lives.
std::shared_ptr<CitrixChannel> hostCitrixChannel(uiruntime::Messenger& messenger, Scheduler& scheduler,
                                                 LoggingService* logging);

}  // namespace app
