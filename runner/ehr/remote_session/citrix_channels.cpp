#include "runner/ehr/remote_session/citrix_channels.h"

#include <string>
#include <utility>

#include "base/json.h"
#include "runner/log/native_log.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner::ehr {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

const MethodResult kNotConnected = MethodResult::error("NOT_CONNECTED", "Failed to connect to Citrix session");
const MethodResult kCommFailed = MethodResult::error("COMM_FAILED", "Failed to communicate with Citrix session");

// A 32-bit integer as it is, a 64-bit one cut to its low 32 bits; 0
// otherwise.
std::int32_t readWideInt(const ChannelMap* map, std::string_view key) {
  if (map == nullptr) return 0;
  const ChannelValue* value = map->find(key);
  if (value == nullptr) return 0;
  if (const auto* narrow = value->get<std::int32_t>()) return *narrow;
  if (const auto* wide = value->get<std::int64_t>()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*wide)));
  }
  return 0;
}

// The text argument of commitText and insertMacro, or the error to answer.
std::optional<MethodResult> textArgumentError(const ChannelMap* map) {
  if (map == nullptr) return MethodResult::error("INVALID_ARGS", "Expected map argument");
  const ChannelValue* text = map->find("text");
  if (text == nullptr) return MethodResult::error("INVALID_ARGS", "Missing 'text' argument");
  if (text->string() == nullptr) return MethodResult::error("INVALID_ARGS", "'text' must be a string");
  return std::nullopt;
}

MethodResult okOrCommFailed(const std::optional<bool>& ok) {
  return ok ? MethodResult::success(*ok) : kCommFailed;
}

ChannelMap focusInfoMap(const CitrixFocusInfo& info) {
  return ChannelMap{{"text", info.text},
                    {"caretPosition", info.caretPosition},
                    {"selectionStart", info.selectionStart},
                    {"selectionEnd", info.selectionEnd},
                    {"supportsTextPattern", false},
                    {"supportsValuePattern", false},
                    {"supportsWin32Edit", false},
                    {"canSetSelection", true},
                    {"canReplaceSelection", true},
                    {"isTextField", info.hasFocus},
                    {"isTextWindowed", info.isTextWindowed},
                    {"textSliceStartOffset", info.textSliceStartOffset},
                    {"textWindowClippedStart", info.textWindowClippedStart},
                    {"textWindowClippedEnd", info.textWindowClippedEnd}};
}

ChannelMap linkInfoMap(const CitrixLinkInfo& info) {
  ChannelMap map{{"connected", info.connected},
                 {"readyReceived", info.readyReceived},
                 {"serverVersion", info.serverVersion}};
  if (!info.windowTitle.empty()) map.set("windowTitle", info.windowTitle);
  if (!info.windowClass.empty()) map.set("windowClass", info.windowClass);
  if (!info.windowHwnd.empty()) map.set("windowHwnd", info.windowHwnd);
  return map;
}

// A MEDITECH_RESULT's "value" when its "ok" is true; null otherwise.
MethodResult meditechValue(const std::optional<base::Json>& reply) {
  if (!reply || !ReadBridgeBool(*reply, "ok")) return MethodResult::success();
  return MethodResult::success(ReadBridgeString(*reply, "value"));
}

MethodResult meditechOk(const std::optional<base::Json>& reply) {
  return MethodResult::success(reply.has_value() && ReadBridgeBool(*reply, "ok"));
}

}  // namespace

CitrixChannels::CitrixChannels(uiruntime::Messenger& messenger, CitrixChannelLinks links)
    : log_(links.log),
      ui_tasks_(links.ui_tasks),
      client_(CitrixBridgeClient::Options{
          .socket_path = links.socket_path,
          .log = &links.log,
          .post_ui = [tasks = &links.ui_tasks](uiruntime::UiTask task) { tasks->PostUiTask(std::move(task)); },
          .timing = links.timing,
          .peer_uid = links.peer_uid}),
      worker_() {
  citrix_ = std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Host, kCitrixChannel);
  citrix_->setMethodCallHandler(
      [this](uiruntime::MethodCall call, uiruntime::MethodReply reply) { handleCitrixCall(std::move(call), std::move(reply)); });
  meditech_ =
      std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Host, kCitrixMeditechChannel);
  meditech_->setMethodCallHandler(
      [this](uiruntime::MethodCall call, uiruntime::MethodReply reply) { handleMeditechCall(std::move(call), std::move(reply)); });
  client_.setEvents(this);
}

CitrixChannels::~CitrixChannels() {
  client_.setEvents(nullptr);
  // No queued call starts any more, and the one in flight is woken: its
  // exchange fails at once instead of waiting out the bridge's time-out.
  worker_.stop();
  client_.RequestShutdown();
  client_.Disconnect(false);
}

void CitrixChannels::runOnWorker(uiruntime::MethodReply reply, std::function<MethodResult()> job) {
  auto shared_reply = std::make_shared<uiruntime::MethodReply>(std::move(reply));
  // Refused only once the worker stops, at teardown: the call then goes
  // unanswered, as the calls still queued do.
  worker_.post([this, shared_reply, job = std::move(job)] {
    MethodResult result = job();
    ui_tasks_.PostUiTask([shared_reply, result = std::move(result)]() mutable { shared_reply->send(std::move(result)); });
  });
}

void CitrixChannels::runResultRequest(uiruntime::MethodReply reply, std::string request) {
  runOnWorker(
      std::move(reply),
      [&client = client_, request = std::move(request)] {
        if (!client.EnsureConnected()) return kNotConnected;
        return okOrCommFailed(client.ResultRequest(request));
      });
}

void CitrixChannels::handleCitrixCall(uiruntime::MethodCall call, uiruntime::MethodReply reply) {
  const std::string& method = call.method;
  log_.NativeLogPrintf("[Citrix] Method call: %s", method.c_str());
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  CitrixBridgeClient& client = client_;

  if (method == "isAvailable") return reply.send(MethodResult::success(client.IsAvailable()));
  if (method == "connect") return reply.send(MethodResult::success(client.EnsureConnected()));
  if (method == "disconnect") {
    client.Disconnect(false);
    return reply.send(MethodResult::success(true));
  }
  if (method == "isConnected") return reply.send(MethodResult::success(client.IsConnected()));
  if (method == "setMacroMode") {
    log_.NativeLogPrintf("[Citrix] setMacroMode: macro mode is kept by the bridge inside the session");
    return reply.send(MethodResult::success(true));
  }
  if (method == "ping") {
    return runOnWorker(
        std::move(reply),
        [&client] { return MethodResult::success(client.EnsureConnected() && client.Ping(client.timing().probe_timeout)); });
  }
  if (method == "commitText" || method == "insertMacro") {
    if (std::optional<MethodResult> error = textArgumentError(map)) return reply.send(std::move(*error));
    std::string text = *map->find("text")->string();
    if (method == "commitText") {
      return runOnWorker(
          std::move(reply),
          [&client, text = std::move(text)] {
            if (!client.EnsureConnected()) return kNotConnected;
            return MethodResult::success(client.CommitText(text));
          });
    }
    return runResultRequest(std::move(reply), InsertMacroRequest(text));
  }
  if (method == "setSelection") {
    if (map == nullptr) return reply.send(MethodResult::error("INVALID_ARGS", "Expected map argument"));
    if (!uiruntime::HasMapKey(map, "start") || !uiruntime::HasMapKey(map, "end")) {
      return reply.send(MethodResult::error("INVALID_ARGS", "Missing 'start' or 'end' argument"));
    }
    std::string request = SetSelectionRequest(uiruntime::ReadMapInt(map, "start", 0), uiruntime::ReadMapInt(map, "end", 0));
    return runResultRequest(std::move(reply), std::move(request));
  }
  if (method == "simulateKeyPress") {
    if (map == nullptr) return reply.send(MethodResult::error("INVALID_ARGS", "Expected map argument"));
    if (!uiruntime::HasMapKey(map, "vkCode")) {
      return reply.send(MethodResult::error("INVALID_ARGS", "Missing 'vkCode' argument"));
    }
    const ChannelValue* count_value = map->find("count");
    const std::int32_t* count = count_value != nullptr ? count_value->get<std::int32_t>() : nullptr;
    std::string request = SimulateKeyRequest(uiruntime::ReadMapInt(map, "vkCode", 0), uiruntime::ReadMapBool(map, "ctrl"),
                                             uiruntime::ReadMapBool(map, "shift"), uiruntime::ReadMapBool(map, "alt"),
                                             count != nullptr ? *count : 1);
    return runResultRequest(std::move(reply), std::move(request));
  }
  if (method == "tabNavigate") {
    const bool next = uiruntime::ReadMapString(map, "direction") != "previous";
    return runOnWorker(
        std::move(reply),
        [&client, next] {
          if (!client.EnsureConnected()) return kNotConnected;
          return MethodResult::success(client.TabNavigate(next));
        });
  }
  if (method == "getFocusInfo") {
    const std::int32_t before = readWideInt(map, "windowBeforeChars");
    const std::int32_t after = readWideInt(map, "windowAfterChars");
    return runOnWorker(
        std::move(reply),
        [&client, before, after] {
          if (!client.EnsureConnected()) return kNotConnected;
          const FocusInfoResult result = client.GetFocusInfo(before, after);
          switch (result.outcome) {
            case FocusInfoOutcome::NoReply:
              return MethodResult::error("COMM_FAILED", "Failed to get focus info from Citrix session");
            case FocusInfoOutcome::Unparsable:
              return MethodResult::error("PARSE_FAILED", "Failed to parse focus info JSON");
            case FocusInfoOutcome::Read: break;
          }
          return MethodResult::success(focusInfoMap(result.info));
        });
  }
  if (method == "getConnectionInfo") {
    return runOnWorker(
        std::move(reply), [&client] { return MethodResult::success(linkInfoMap(client.GetConnectionInfo())); });
  }
  reply.send(MethodResult::notImplemented());
}

void CitrixChannels::handleMeditechCall(uiruntime::MethodCall call, uiruntime::MethodReply reply) {
  const std::string& method = call.method;
  log_.NativeLogPrintf("[CitrixMeditech] Method call: %s", method.c_str());
  const ChannelMap* map = uiruntime::ArgumentMap(call.arguments);
  const std::string control_id = uiruntime::ReadMapString(map, "controlId");
  CitrixBridgeClient& client = client_;

  // The request, and how its reply (none when the link cannot be opened)
  // becomes the answer.
  std::string request;
  MethodResult (*answer)(const std::optional<base::Json>&) = nullptr;
  bool bool_answer = false;
  if (method == "meditechIsConnected") {
    request = MeditechPlainRequest("MEDITECH_IS_CONNECTED");
    answer = [](const std::optional<base::Json>& reply) {
      return MethodResult::success(reply.has_value() && ReadBridgeBool(*reply, "connected"));
    };
    bool_answer = true;
  } else if (method == "meditechInitialize") {
    request = MeditechPlainRequest("MEDITECH_INITIALIZE");
    answer = meditechValue;
  } else if (method == "meditechGetCurrentControl") {
    request = MeditechPlainRequest("MEDITECH_GET_CONTROL");
    answer = meditechValue;
  } else if (method == "meditechRead") {
    request = MeditechControlRequest("MEDITECH_READ", control_id);
    answer = meditechValue;
  } else if (method == "meditechGetRange") {
    request = MeditechControlRequest("MEDITECH_GET_RANGE", control_id);
    answer = [](const std::optional<base::Json>& reply) {
      if (!reply || !ReadBridgeBool(*reply, "ok")) return MethodResult::success();
      return MethodResult::success(
          ChannelMap{{"point", ReadBridgeInt(*reply, "point")}, {"extent", ReadBridgeInt(*reply, "extent")}});
    };
  } else if (method == "meditechSetRange") {
    request = MeditechSetRangeRequest(control_id, readWideInt(map, "point"), readWideInt(map, "extent"));
    answer = meditechOk;
    bool_answer = true;
  } else if (method == "meditechWrite") {
    request = MeditechWriteRequest(control_id, readWideInt(map, "point"), readWideInt(map, "extent"),
                                   uiruntime::ReadMapString(map, "text"));
    answer = meditechOk;
    bool_answer = true;
  } else {
    return reply.send(MethodResult::notImplemented());
  }
  MethodResult unreachable = bool_answer ? MethodResult::success(false) : MethodResult::success();
  runOnWorker(
      std::move(reply),
      [&client, request = std::move(request), answer, unreachable] {
        if (!client.EnsureConnected()) return unreachable;
        return answer(client.MeditechRequest(request));
      });
}

void CitrixChannels::onConnectionInfo(const CitrixLinkInfo& info) { citrix_->send("onConnectionInfo", linkInfoMap(info)); }

void CitrixChannels::onConnectionLost() { citrix_->send("onConnectionLost", ChannelMap{}); }

void CitrixChannels::onBridgeDiagnostic(const BridgeDiagnostic& diagnostic) {
  ChannelMap map{{"severity", diagnostic.severity}, {"code", diagnostic.code},     {"surface", diagnostic.surface},
                 {"operation", diagnostic.operation}, {"reason", diagnostic.reason}, {"detail", diagnostic.detail}};
  if (diagnostic.winError) map.set("winError", *diagnostic.winError);
  if (diagnostic.dropped) map.set("dropped", *diagnostic.dropped);
  citrix_->send("onBridgeDiagnostic", std::move(map));
}

void CitrixChannels::onMeditechFocus(const MeditechFocusEvent& event) {
  meditech_->send("onMeditechFocusChanged",
                  ChannelMap{{"focused", event.focused}, {"controlId", event.controlId}, {"reason", event.reason}});
}

void CitrixChannels::onMeditechConnection(const MeditechConnectionEvent& event) {
  ChannelMap map{{"connected", event.connected}, {"extensionVersion", event.extensionVersion}};
  if (!event.extensionIdentity.empty()) map.set("extensionIdentity", event.extensionIdentity);
  meditech_->send("onMeditechConnectionChanged", std::move(map));
}

std::unique_ptr<CitrixChannels> RegisterCitrixChannels(uiruntime::Messenger& messenger, CitrixChannelLinks links) {
  return std::make_unique<CitrixChannels>(messenger, std::move(links));
}

void RequestCitrixShutdown(CitrixChannels* channels) {
  if (channels != nullptr) channels->client().RequestShutdown();
}

}  // namespace runner::ehr
