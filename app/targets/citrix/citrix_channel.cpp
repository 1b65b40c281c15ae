#include "app/targets/citrix/citrix_channel.h"

#include <array>
#include <chrono>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/injection/datasources/text_channel_replies.h"
#include "app/store/records/text.h"
#include "app/targets/system_check/system_check_report.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/method_channel.h"

namespace app {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

std::optional<Text> textOf(const ChannelValue* value) {
  if (value == nullptr) return std::nullopt;
  const std::string* text = value->string();
  if (text == nullptr) return std::nullopt;
  return toText(*text);
}

bool boolOf(const ChannelValue& value) {
  const bool* flag = value.get<bool>();
  return flag != nullptr && *flag;
}

}  // namespace

CitrixConnectionInfo citrixConnectionInfoFromMap(const ChannelMap& map) {
  return CitrixConnectionInfo({.connected = uiruntime::ReadMapBool(&map, "connected"),
                               .serverVersion = textOf(map.find("serverVersion")).value_or(Text()),
                               .readyReceived = uiruntime::ReadMapBool(&map, "readyReceived"),
                               .windowTitle = textOf(map.find("windowTitle")),
                               .windowClass = textOf(map.find("windowClass"))});
}

CitrixChannel::CitrixChannel(ChannelInvoke invoke, Scheduler& scheduler, LoggingService* logging,
                             const std::function<void(uiruntime::MethodHandler)>& registerIncoming)
    : invoke_(std::move(invoke)), scheduler_(scheduler), logging_(logging) {
  if (!registerIncoming) return;
  registerIncoming([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
    handleIncomingCall(call);
    reply.send(MethodResult::success());
  });
}

QCoro::Task<std::optional<ChannelValue>> CitrixChannel::callForValue(std::string method, ChannelValue arguments) {
  const std::optional<MethodResult> reply = co_await invoke_(std::move(method), std::move(arguments));
  if (!reply || !reply->isSuccess()) co_return std::nullopt;
  co_return reply->value();
}

QCoro::Task<bool> CitrixChannel::isAvailable() {
  std::string method = "isAvailable";
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), ChannelValue());
  co_return reply && boolOf(*reply);
}

QCoro::Task<bool> CitrixChannel::connect() {
  std::string method = "connect";
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), ChannelValue());
  connected_ = reply && boolOf(*reply);
  co_return connected_;
}

QCoro::Task<bool> CitrixChannel::ping() {
  std::string method = "ping";
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), ChannelValue());
  connected_ = reply && boolOf(*reply);
  co_return connected_;
}

QCoro::Task<> CitrixChannel::disconnect() {
  // Down in every case, also when the call throws.
  connected_ = false;
  [[maybe_unused]] std::string method = "disconnect";
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), ChannelValue());
  connected_ = false;
}

QCoro::Task<std::optional<CitrixConnectionInfo>> CitrixChannel::getConnectionInfo() {
  std::string method = "getConnectionInfo";
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), ChannelValue());
  if (!reply || reply->map() == nullptr) co_return std::nullopt;
  CitrixConnectionInfo info = citrixConnectionInfoFromMap(*reply->map());
  serverVersion_ = info->serverVersion;
  co_return info;
}

QCoro::Task<bool> CitrixChannel::connectWithRetry() {
  static constexpr std::array<std::chrono::milliseconds, 2> kWaits{std::chrono::milliseconds(200),
                                                                   std::chrono::milliseconds(400)};
  for (std::size_t attempt = 0; attempt < 3; ++attempt) {
    const bool linked = co_await connect();
    if (linked) {
      const bool answered = co_await ping();
      if (answered) co_return true;
    }
    if (attempt < kWaits.size()) co_await sleepFor(scheduler_, kWaits[attempt]);
  }
  co_return false;
}

std::optional<Text> CitrixChannel::serverVersion() {
  if (!serverVersion_ || serverVersion_->empty()) return std::nullopt;
  return serverVersion_;
}

QCoro::Task<bool> CitrixChannel::ensureConnected() {
  if (connected_) co_return true;
  co_return co_await connect();
}

QCoro::Task<bool> CitrixChannel::textCall(std::string method, ChannelValue arguments) {
  const bool linked = co_await ensureConnected();
  if (!linked) co_return false;
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), std::move(arguments));
  co_return reply && boolOf(*reply);
}

QCoro::Task<bool> CitrixChannel::simulateKeyPress(int vkCode, bool ctrl, bool shift, bool alt) {
  ChannelMap arguments{{"vkCode", static_cast<std::int32_t>(vkCode)}, {"ctrl", ctrl}, {"shift", shift}, {"alt", alt}};
  std::string method = "simulateKeyPress";
  co_return co_await textCall(std::move(method), std::move(arguments));
}

QCoro::Task<bool> CitrixChannel::tabNavigate(bool forward) {
  ChannelMap arguments{{"direction", std::string(forward ? "next" : "previous")}};
  std::string method = "tabNavigate";
  co_return co_await textCall(std::move(method), std::move(arguments));
}

QCoro::Task<bool> CitrixChannel::setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) {
  ChannelMap arguments{{"start", offsetArgument(start)}, {"end", offsetArgument(end)}};
  if (expectedText) arguments.set("expectedText", toUtf8(*expectedText));
  std::string method = "setSelection";
  co_return co_await textCall(std::move(method), std::move(arguments));
}

QCoro::Task<bool> CitrixChannel::commitText(Text text) {
  const bool macro = text.find(U"{{") != Text::npos && text.find(U"}}") != Text::npos;
  ChannelMap arguments{{"text", toUtf8(text)}};
  std::string method = macro ? "insertMacro" : "commitText";
  co_return co_await textCall(std::move(method), std::move(arguments));
}

QCoro::Task<bool> CitrixChannel::setMacroMode(bool active) {
  ChannelMap arguments{{"active", active}};
  std::string method = "setMacroMode";
  co_return co_await textCall(std::move(method), std::move(arguments));
}

QCoro::Task<std::optional<FocusedTextInfo>> CitrixChannel::getFocusInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                        std::optional<std::int64_t> windowAfterChars,
                                                                        bool preferLocalWindow) {
  const bool linked = co_await ensureConnected();
  if (!linked) co_return std::nullopt;
  ChannelMap arguments;
  if (windowBeforeChars && windowAfterChars) {
    arguments.set("windowBeforeChars", offsetArgument(*windowBeforeChars));
    arguments.set("windowAfterChars", offsetArgument(*windowAfterChars));
    if (preferLocalWindow) arguments.set("preferLocalWindow", true);
  }
  ChannelValue sent = arguments.empty() ? ChannelValue() : ChannelValue(std::move(arguments));
  std::string method = "getFocusInfo";
  const std::optional<ChannelValue> reply = co_await callForValue(std::move(method), std::move(sent));
  if (!reply || reply->map() == nullptr) co_return std::nullopt;
  co_return focusedTextInfoFromMap(*reply->map());
}

void CitrixChannel::handleIncomingCall(const uiruntime::MethodCall& call) {
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  if (call.method == "onMacroTabNavigation") {
    if (!navigationHandler_) return;
    const std::optional<Text> direction = map != nullptr ? textOf(map->find("direction")) : std::nullopt;
    navigationHandler_(direction ? toUtf8(*direction) : std::string("next"));
  } else if (call.method == "onDareduzivKeyUp") {
    if (keyUpHandler_) keyUpHandler_();
  } else if (call.method == "onBridgeDiagnostic") {
    if (map == nullptr) return;
    if (logging_ != nullptr) logBridgeDiagnostic(*logging_, map);
    diagnostics_.notify(*map);
  } else if (call.method == "onConnectionLost") {
    connected_ = false;
    connectionLosses_.notify();
  } else if (call.method == "onConnectionInfo") {
    if (map == nullptr) return;
    const CitrixConnectionInfo info = citrixConnectionInfoFromMap(*map);
    connected_ = info->connected;
    serverVersion_ = info->serverVersion;
    connectionInfos_.notify(info);
  }
}

namespace {

// The channel with its end on the messenger. The client goes first: the
// end's handler calls into it.
struct HostCitrixChannel {
  HostCitrixChannel(uiruntime::Messenger& messenger, Scheduler& scheduler, LoggingService* logging)
      : client(channelInvoke(messenger, std::string(CitrixChannel::kChannel)), scheduler, logging,
               [this](uiruntime::MethodHandler handler) { incoming = std::move(handler); }),
        end(messenger, uiruntime::MessengerSide::Engine, std::string(CitrixChannel::kChannel)) {
    end.setMethodCallHandler(std::move(incoming));
  }

  uiruntime::MethodHandler incoming;
  CitrixChannel client;
  uiruntime::MethodChannel end;
};

}  // namespace

std::shared_ptr<CitrixChannel> hostCitrixChannel(uiruntime::Messenger& messenger, Scheduler& scheduler,
                                                 LoggingService* logging) {
  auto held = std::make_shared<HostCitrixChannel>(messenger, scheduler, logging);
  return std::shared_ptr<CitrixChannel>(held, &held->client);
}

}  // namespace app
