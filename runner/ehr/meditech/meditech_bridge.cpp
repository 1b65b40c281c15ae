#include "runner/ehr/meditech/meditech_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "runner/log/native_log.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner::ehr::meditech {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

constexpr const char* kTag = "MeditechBridge";

// An int32 as it is, an int64 cut to its low 32 bits; nothing else.
std::optional<std::int32_t> ReadLow32(const ChannelMap* map, const char* key) {
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr) return std::nullopt;
  if (const auto* small = value->get<std::int32_t>()) return *small;
  if (const auto* large = value->get<std::int64_t>()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*large)));
  }
  return std::nullopt;
}

std::optional<std::string> ReadString(const ChannelMap* map, const char* key) {
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return *value->string();
}

// A number cut toward zero into int32 (held at its ends); anything else 0.
std::int32_t Int32Of(const QJsonValue& value) {
  if (!value.isDouble() || std::isnan(value.toDouble())) return 0;
  const double number = std::trunc(value.toDouble());
  if (number <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (number >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(number);
}

std::string ArgsJson(const QJsonArray& args) { return QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString(); }

// The result's first element when it is a string, else "".
MethodResult FirstString(const std::string& result) {
  const QJsonArray elements = MeditechResultElements(result);
  const bool text = !elements.isEmpty() && elements.first().isString();
  return MethodResult::success(ChannelValue(text ? elements.first().toString().toStdString() : std::string()));
}

// A key chord of the intercept configuration: "vkCode" from 1 to 255,
// "code" when it is a string, the modifiers as bools.
std::optional<QJsonObject> ChordOf(const ChannelMap* arguments, const char* key) {
  const ChannelValue* value = arguments != nullptr ? arguments->find(key) : nullptr;
  const ChannelMap* chord = value != nullptr ? value->map() : nullptr;
  if (chord == nullptr) return std::nullopt;
  std::optional<std::int64_t> vk;
  if (const ChannelValue* code = chord->find("vkCode")) {
    if (const auto* small = code->get<std::int32_t>()) vk = *small;
    if (const auto* large = code->get<std::int64_t>()) vk = *large;
  }
  if (!vk || *vk < 1 || *vk > 255) return std::nullopt;
  QJsonObject json{{"vkCode", static_cast<int>(*vk)}};
  if (const std::optional<std::string> code = ReadString(chord, "code")) json.insert("code", QString::fromStdString(*code));
  for (const char* modifier : {"ctrl", "shift", "alt"}) json.insert(modifier, uiruntime::ReadMapBool(chord, modifier));
  return json;
}

}  // namespace

MeditechWsSettings MeditechSettingsFrom(const QJsonObject& host_settings) {
  MeditechWsSettings settings;
  const QJsonValue port = host_settings.value(QLatin1String("MEDITECH_WS_PORT"));
  if (port.isDouble() && port.toDouble() >= 0 && port.toDouble() <= 65535) {
    settings.port = static_cast<std::uint16_t>(port.toDouble());
  }
  const QJsonValue origins = host_settings.value(QLatin1String("MEDITECH_EXTENSION_ORIGINS"));
  if (origins.isString()) settings.allowed_origins.push_back(origins.toString().toStdString());
  for (const QJsonValue& origin : origins.toArray()) {
    if (origin.isString()) settings.allowed_origins.push_back(origin.toString().toStdString());
  }
  return settings;
}

MeditechBridge::MeditechBridge(uiruntime::Messenger& messenger, MeditechWsSettings settings, Links links,
                               MeditechTimeouts timeouts)
    : links_(links), timeouts_(timeouts), alive_(std::make_shared<MeditechBridge*>(this)), weak_alive_(alive_) {
  NativeLog& log = links_.log;
  server_ = std::make_shared<MeditechWs>([&log](const std::string& line) { log.NativeLogPrintf("%s", line.c_str()); });
  channel_ = std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Host, kMeditechChannel);
  extension_origins_ = settings.allowed_origins.size();
  if (extension_origins_ == 0) {
    links_.log.NativeLogPrintf(
        "[%s] No extension origin is configured (MEDITECH_EXTENSION_ORIGINS): every extension connection is refused",
        kTag);
  }

  // Each event is copied into a UI task; the channel may be gone by then.
  auto relay = [tasks = &links_.tasks, alive = weak_alive_](const char* method, ChannelMap arguments) {
    tasks->PostUiTask([alive, method, arguments = std::move(arguments)]() mutable {
      if (auto bridge = alive.lock()) (*bridge)->Relay(method, std::move(arguments));
    });
  };
  MeditechWsCallbacks callbacks;
  callbacks.onFocusChanged = [relay](bool focused, std::string control, std::string reason) {
    relay("onMeditechFocusChanged",
          ChannelMap{{"focused", focused}, {"controlId", std::move(control)}, {"reason", std::move(reason)}});
  };
  callbacks.onConnectionChanged = [relay](bool connected, std::int32_t version, std::string identity) {
    ChannelMap arguments{{"connected", connected}, {"extensionVersion", version}};
    if (!identity.empty()) arguments.set("extensionIdentity", std::move(identity));
    relay("onMeditechConnectionChanged", std::move(arguments));
  };
  callbacks.onSpeechApiUnavailable = [relay](std::string reason, bool permanent) {
    relay("onMeditechSpeechApiUnavailable", ChannelMap{{"reason", std::move(reason)}, {"permanent", permanent}});
  };
  callbacks.onFieldNavigation = [relay](std::string direction) {
    relay("onMeditechFieldNavigation", ChannelMap{{"direction", std::move(direction)}});
  };
  callbacks.onDiag = [relay](std::string json) {
    relay("onMeditechExtensionDiag", ChannelMap{{"json", std::move(json)}});
  };
  server_->Start(std::move(settings), std::move(callbacks));
  channel_->setMethodCallHandler(
      [this](uiruntime::MethodCall call, uiruntime::MethodReply reply) { HandleCall(std::move(call), std::move(reply)); });
}

MeditechBridge::~MeditechBridge() { Shutdown(); }

void MeditechBridge::Shutdown() {
  if (!alive_) return;
  alive_.reset();
  if (server_) server_->Stop();
  for (CallThread& call : calls_) call.thread.join();
  calls_.clear();
  channel_.reset();
  replies_.clear();
  server_.reset();
}

void MeditechBridge::Relay(const char* method, ChannelMap arguments) {
  if (channel_) channel_->send(method, ChannelValue(std::move(arguments)));
}

void MeditechBridge::JoinFinishedCalls() {
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
}

void MeditechBridge::RunAsync(uiruntime::MethodReply reply, std::function<MethodResult()> work) {
  JoinFinishedCalls();
  const std::uint64_t id = next_reply_++;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto run = [tasks = &links_.tasks, alive = weak_alive_, id, finished, work = std::move(work)] {
    std::optional<MethodResult> result;
    try {
      result = work();
    } catch (const std::exception& error) {
      result = MethodResult::error("meditech_error", error.what());
    }
    tasks->PostUiTask([alive, id, answer = std::move(*result)]() mutable {
      auto bridge = alive.lock();
      if (!bridge) return;
      auto found = (*bridge)->replies_.find(id);
      if (found == (*bridge)->replies_.end()) return;
      uiruntime::MethodReply waiting = std::move(found->second);
      (*bridge)->replies_.erase(found);
      waiting.send(std::move(answer));
    });
    finished->store(true);
  };
  std::thread thread;
  try {
    thread = std::thread(std::move(run));
  } catch (const std::system_error& error) {
    reply.send(MethodResult::error("meditech_error", error.what()));
    return;
  }
  replies_.emplace(id, std::move(reply));
  calls_.push_back(CallThread{std::move(thread), std::move(finished)});
}

void MeditechBridge::CallDrivingTab(uiruntime::MethodReply reply, const std::string& method,
                                    const std::string& args_json,
                                    std::function<MethodResult(const std::string& result)> answer) {
  // Begun here, on the UI thread, in the order the app made the calls: that
  // fixes the order their frames leave in. The write and the wait run on
  // the call's thread.
  std::shared_ptr<MeditechWs::PendingRpc> pending;
  std::string failure = "not_connected";
  if (server_) {
    try {
      pending = server_->BeginDrivingTabCall(method, args_json);
    } catch (const MeditechCallError& error) {
      failure = error.what();
    }
  }
  RunAsync(std::move(reply), [server = server_, pending, failure, timeout = timeouts_.call, answer = std::move(answer)] {
    if (!pending) throw MeditechCallError(failure);
    return answer(server->AwaitCall(pending, timeout));
  });
}

uiruntime::ChannelValue MeditechBridge::ServerState() const {
  const MeditechListenState state = server_ ? server_->ListenState() : MeditechListenState{};
  const char* holder = state.holder == MeditechPortHolder::anotherUser      ? "another_user"
                       : state.holder == MeditechPortHolder::anotherProgram ? "another_program"
                                                                            : "";
  ChannelMap map{{"listening", state.listening},
                 {"port", state.port},
                 {"portHeldBy", holder},
                 {"extensionOrigins", static_cast<std::int32_t>(extension_origins_)}};
  if (state.holder_uid) map.set("portHolderUid", static_cast<std::int64_t>(*state.holder_uid));
  return ChannelValue(std::move(map));
}

void MeditechBridge::HandleCall(uiruntime::MethodCall call, uiruntime::MethodReply reply) {
  links_.log.NativeLogPrintf("[%s] Method call: %s", kTag, call.method.c_str());
  const std::string& method = call.method;
  const ChannelMap* arguments = uiruntime::ArgumentMap(call.arguments);

  if (method == "meditechIsConnected") {
    reply.send(MethodResult::success(ChannelValue(server_ && server_->IsConnected())));
    return;
  }
  if (method == "meditechServerState") {
    reply.send(MethodResult::success(ServerState()));
    return;
  }
  if (method == "meditechInitialize" || method == "meditechGetCurrentControl") {
    CallDrivingTab(std::move(reply), method == "meditechInitialize" ? "mspeech.initialize" : "mspeech.getCurrentControl",
                   "[]", FirstString);
    return;
  }
  if (method == "meditechFindFocusedControl") {
    RunAsync(std::move(reply), [server = server_, per_tab = timeouts_.search_per_tab] {
      if (!server) throw MeditechCallError("not_connected");
      return FirstString(server->FindFocusedControl("mspeech.getCurrentControl", "[]", per_tab));
    });
    return;
  }
  if (arguments == nullptr) {
    reply.send(MethodResult::error("INVALID_ARGS", "Expected map argument"));
    return;
  }
  if (method == "meditechSetFieldNavigationIntercept") {
    const ChannelValue* armed = arguments->find("armed");
    const std::optional<QJsonObject> next = ChordOf(arguments, "next");
    const std::optional<QJsonObject> previous = ChordOf(arguments, "previous");
    if (armed == nullptr || armed->get<bool>() == nullptr || !next || !previous) {
      reply.send(MethodResult::error("INVALID_ARGS", "Expected armed plus next/previous chord maps"));
      return;
    }
    const QJsonObject config{{"armed", *armed->get<bool>()}, {"next", *next}, {"previous", *previous}};
    RunAsync(std::move(reply),
             [server = server_, text = QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()] {
               if (server) server->SetFieldNavigationIntercept(text);
               return MethodResult::success(ChannelValue(true));
             });
    return;
  }
  const std::optional<std::string> control = ReadString(arguments, "controlId");
  if (method == "meditechRead" || method == "meditechGetRange") {
    if (!control) {
      reply.send(MethodResult::error("INVALID_ARGS", "missing controlId"));
      return;
    }
    const std::string args = ArgsJson(QJsonArray{QString::fromStdString(*control)});
    if (method == "meditechRead") {
      CallDrivingTab(std::move(reply), "mspeech.read", args, FirstString);
      return;
    }
    CallDrivingTab(std::move(reply), "mspeech.getRange", args, [](const std::string& result) {
      const QJsonArray elements = MeditechResultElements(result);
      if (elements.size() < 2) return MethodResult::success();
      return MethodResult::success(
          ChannelValue(ChannelMap{{"point", Int32Of(elements.at(0))}, {"extent", Int32Of(elements.at(1))}}));
    });
    return;
  }
  if (method == "meditechSetRange" || method == "meditechWrite") {
    const std::optional<std::int32_t> point = ReadLow32(arguments, "point");
    const std::optional<std::int32_t> extent = ReadLow32(arguments, "extent");
    const bool write = method == "meditechWrite";
    const std::optional<std::string> text = write ? ReadString(arguments, "text") : std::nullopt;
    if (!control || !point || !extent || (write && !text)) {
      reply.send(MethodResult::error(
          "INVALID_ARGS", write ? "missing controlId/point/extent/text" : "missing controlId/point/extent"));
      return;
    }
    QJsonArray args{QString::fromStdString(*control), *point, *extent};
    if (write) args.append(QString::fromStdString(*text));
    CallDrivingTab(std::move(reply), write ? "mspeech.write" : "mspeech.setRange", ArgsJson(args),
                   [](const std::string&) { return MethodResult::success(ChannelValue(true)); });
    return;
  }
  reply.send(MethodResult::notImplemented());
}

namespace meditech_bridge {

namespace {
std::unique_ptr<MeditechBridge>& Instance() {
  static std::unique_ptr<MeditechBridge> bridge;
  return bridge;
}
}  // namespace

void Register(uiruntime::Messenger& messenger, const QJsonObject& host_settings, NativeLog& log,
              uiruntime::UiTaskQueue& tasks) {
  Instance().reset();
  Instance() = std::make_unique<MeditechBridge>(messenger, MeditechSettingsFrom(host_settings),
                                                MeditechBridge::Links{log, tasks});
}

void Shutdown() { Instance().reset(); }

}  // namespace meditech_bridge

}  // namespace runner::ehr::meditech
