#include "runner/ehr/meditech/meditech_ws.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "runner/host/tcp_socket_owner.h"

namespace runner::ehr::meditech {

namespace {

constexpr const char* kTag = "MeditechWs";
constexpr const char* kDesktopHello = R"({"type":"hello","desktopVersion":2})";
constexpr const char* kDefaultRequestedHeaders =
    "upgrade,connection,sec-websocket-key,sec-websocket-version,sec-websocket-extensions,sec-websocket-protocol";
constexpr std::size_t kMaxIdentityBytes = 1024;
// A connection that never completes its request is closed after this.
constexpr int kRequestDeadlineMs = 10000;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Any JSON value printed compactly (QJsonDocument holds only objects and
// arrays, so a scalar is printed inside an array and taken out again).
std::string CompactValue(const QJsonValue& value) {
  if (value.isObject()) return Compact(value.toObject());
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
  std::string wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
  return wrapped.substr(1, wrapped.size() - 2);
}

// A member added after every other one, as the messages carry it last.
std::string AppendMember(const QJsonObject& object, const std::string& member) {
  std::string text = Compact(object);
  text.pop_back();
  if (!object.isEmpty()) text += ',';
  return text + member + '}';
}

std::optional<QJsonObject> ParseObject(const std::string& text, bool* malformed = nullptr) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (malformed != nullptr) *malformed = error.error != QJsonParseError::NoError;
  if (document.isNull() || !document.isObject()) return std::nullopt;
  return document.object();
}

std::string StringMember(const QJsonObject& object, const char* key, const std::string& fallback) {
  const QJsonValue value = object.value(QLatin1String(key));
  return value.isString() ? value.toString().toStdString() : fallback;
}

std::int32_t VersionOf(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double number = std::trunc(value.toDouble());
  if (!(number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())) {
    return 0;
  }
  return static_cast<std::int32_t>(number);
}

std::string IdentityOf(const QJsonObject& hello) {
  const QJsonValue extension = hello.value(QLatin1String("extension"));
  if (!extension.isObject()) return {};
  std::string identity = Compact(extension.toObject());
  return identity.size() <= kMaxIdentityBytes ? identity : std::string();
}

std::string ExtensionSummary(const std::string& identity) {
  if (identity.empty()) return "build=unreported";
  const std::optional<QJsonObject> object = ParseObject(identity);
  if (!object) return "build=unreadable";
  auto member = [&](const char* key) { return StringMember(*object, key, "?"); };
  return "build=" + member("build") + " browser=" + member("browser") + "/" + member("browserVersion") +
         " install=" + member("installType") + " store=" + member("store");
}

std::string NormalizeFocusReason(const std::string& reason) { return reason == "user_input" ? reason : std::string(); }

bool HasNonEmptyControl(const std::string& result) {
  const QJsonArray elements = MeditechResultElements(result);
  return !elements.isEmpty() && elements.first().isString() && !elements.first().toString().isEmpty();
}

std::string Forbidden() { return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"; }

std::string PreflightAnswer(const std::string& head) {
  std::string requested = MeditechHeaderValue(head, "Access-Control-Request-Headers");
  if (requested.empty()) requested = kDefaultRequestedHeaders;
  return "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: " + MeditechHeaderValue(head, "Origin") +
         "\r\nAccess-Control-Allow-Methods: GET, OPTIONS\r\nAccess-Control-Allow-Headers: " + requested +
         "\r\nAccess-Control-Allow-Private-Network: true\r\nAccess-Control-Allow-Local-Network-Access: true"
         "\r\nAccess-Control-Max-Age: 86400\r\nVary: Origin\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace

QJsonArray MeditechResultElements(const std::string& result_json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(result_json), &error);
  if (document.isArray()) return document.array();
  QJsonArray values;
  if (document.isObject()) {
    for (const QJsonValue& value : document.object()) values.append(value);
  }
  return values;
}

std::string MeditechHeaderValue(const std::string& head, const std::string& name) {
  const std::string wanted = Lower(name) + ":";
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    const std::size_t start = line + 2;
    const std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    if (end - start >= wanted.size() && Lower(head.substr(start, wanted.size())) == wanted) {
      std::size_t value = start + wanted.size();
      while (value < end && (head[value] == ' ' || head[value] == '\t')) ++value;
      return head.substr(value, end - value);
    }
    line = end;
  }
  return {};
}

bool MeditechRequestAllowed(const std::string& head, int port, const std::vector<std::string>& allowed_origins) {
  const std::string host = Lower(MeditechHeaderValue(head, "Host"));
  const std::string suffix = ":" + std::to_string(port);
  if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
  const std::string origin = MeditechHeaderValue(head, "Origin");
  return !origin.empty() && std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end();
}

// One connection. The flags are read by callers on other threads; the
// sockets and the statistics belong to the server thread.
struct MeditechWs::Tab {
  explicit Tab(std::uint64_t number) : id(number) {}
  const std::uint64_t id;
  std::atomic<bool> open{false};
  std::atomic<bool> closed{false};
  std::atomic<bool> no_control_queries{false};
  // Under the tabs mutex.
  std::int32_t extension_version = 0;
  std::string extension_identity;
  // Server thread only.
  QPointer<QTcpSocket> raw;
  QPointer<QWebSocket> socket;
  QElapsedTimer up;
  qint64 last_frame_ms = 0;
  std::uint64_t frames = 0;
  bool peer_closed = false;
  bool close_frame = false;
  bool too_large = false;
  int socket_error = 0;
};

struct MeditechWs::PendingRpc {
  std::mutex mutex;
  std::condition_variable cv;
  std::string result;
  std::string error;
  bool done = false;
  std::uint64_t tab = 0;
  // Fixed before the call is registered.
  std::string id;
  std::string method;
};

// The server thread's side: the listener, the tabs, the calls in flight.
class MeditechWs::Core {
 public:
  Core(MeditechWs& owner, MeditechWsSettings settings, MeditechWsCallbacks callbacks)
      : owner_(owner), settings_(std::move(settings)), callbacks_(std::move(callbacks)) {}
  // After the thread has ended.
  ~Core() { delete context; }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  MeditechWs& owner_;
  const MeditechWsSettings settings_;
  const MeditechWsCallbacks callbacks_;

  QThread thread;
  // Lives on the server thread; every posted job runs in its context.
  QObject* context = nullptr;
  QTcpServer* listener = nullptr;
  QWebSocketServer* upgrader = nullptr;
  // Connections handed to the upgrader, by their peer port.
  std::map<quint16, std::shared_ptr<Tab>> upgrading;

  std::mutex tabs_mutex;
  std::map<std::uint64_t, std::shared_ptr<Tab>> tabs;
  std::uint64_t driving_tab = 0;
  std::uint64_t next_tab_number = 1;
  bool link_up = false;

  std::mutex pending_mutex;
  std::map<std::string, std::shared_ptr<PendingRpc>> pending;

  std::mutex intercept_mutex;
  std::string intercept_config;

  // Runs `job` on the server thread; false when it has ended.
  bool Post(std::function<void()> job) {
    if (context == nullptr) return false;
    return QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
  }

  void Listen() {
    listener = new QTcpServer(context);
    upgrader = new QWebSocketServer(QStringLiteral("ovelin_dareduziv"), QWebSocketServer::NonSecureMode, context);
    QObject::connect(upgrader, &QWebSocketServer::newConnection, context, [this] { TakeUpgraded(); });
    if (!listener->listen(QHostAddress::LocalHost, settings_.port)) {
      owner_.Log("[%s] bind/listen failed: %d", kTag, static_cast<int>(listener->serverError()));
      MeditechListenState state;
      state.port = settings_.port;
      if (listener->serverError() == QAbstractSocket::AddressInUseError) state = PortHolder();
      std::lock_guard lock(owner_.listen_mutex_);
      owner_.listen_state_ = state;
      return;
    }
    {
      std::lock_guard lock(owner_.listen_mutex_);
      owner_.listen_state_.listening = true;
      owner_.listen_state_.port = listener->serverPort();
    }
    owner_.port_.store(listener->serverPort());
    owner_.Log("[%s] Listening on ws://127.0.0.1:%d", kTag, static_cast<int>(listener->serverPort()));
    QObject::connect(listener, &QTcpServer::newConnection, context, [this] {
      while (QTcpSocket* socket = listener->nextPendingConnection()) Accept(socket);
    });
  }

  // The port is taken: by whom, for the log and the system check. The
  // extension reaches that program instead.
  MeditechListenState PortHolder() {
    const std::vector<uid_t> owners = TcpPortOwners(settings_.port);
    const uid_t self = ::geteuid();
    const auto other = std::find_if(owners.begin(), owners.end(), [self](uid_t owner) { return owner != self; });
    MeditechListenState state;
    state.port = settings_.port;
    state.holder = MeditechPortHolder::anotherProgram;
    if (other != owners.end()) {
      state.holder = MeditechPortHolder::anotherUser;
      state.holder_uid = *other;
      owner_.Log("[%s] Port %d is held by another program, of another user (uid %u): the extension would reach it, "
                 "not this app",
                 kTag, state.port, static_cast<unsigned>(*other));
    } else {
      owner_.Log("[%s] Port %d is held by another program: the extension would reach it, not this app", kTag,
                 state.port);
    }
    return state;
  }

  // Whose socket connected: only this user's programs may be a tab. A
  // connection whose owner cannot be learned (it already closed) goes too.
  bool FromThisUser(QTcpSocket* socket) {
    const std::optional<uid_t> owner =
        TcpSocketOwner(TcpEndpoint{socket->peerAddress().toIPv4Address(), socket->peerPort()},
                       TcpEndpoint{socket->localAddress().toIPv4Address(), socket->localPort()});
    if (owner && *owner == ::geteuid()) return true;
    if (owner) {
      owner_.Log("[%s] Refusing a connection of uid %u: another user's", kTag, static_cast<unsigned>(*owner));
    } else {
      owner_.Log("[%s] Refusing a connection whose owner is unknown", kTag);
    }
    return false;
  }

  void Accept(QTcpSocket* socket) {
    // Before it counts: another user's connections never take a tab's place.
    if (!FromThisUser(socket)) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    std::shared_ptr<Tab> tab;
    std::size_t live = 0;
    {
      std::lock_guard lock(tabs_mutex);
      tab = std::make_shared<Tab>(next_tab_number++);
      tabs.emplace(tab->id, tab);
      live = tabs.size();
    }
    owner_.Log("[%s] Extension connected (tab #%llu, %zu live)", kTag, static_cast<unsigned long long>(tab->id), live);
    tab->raw = socket;
    socket->setParent(context);
    QObject::connect(socket, &QTcpSocket::readyRead, context, [this, tab] { PeekRequest(tab); });
    QObject::connect(socket, &QTcpSocket::disconnected, context, [this, tab] {
      if (!tab->open.load()) HandshakeFailed(tab, "peer closed during the request");
    });
    QTimer::singleShot(kRequestDeadlineMs, context, [this, tab] {
      if (!tab->open.load() && !tab->closed.load()) HandshakeFailed(tab, "no request in time");
    });
    PeekRequest(tab);
  }

  void HandshakeFailed(const std::shared_ptr<Tab>& tab, const char* why) {
    if (tab->closed.load()) return;
    owner_.Log("[%s] WS handshake failed for tab #%llu (%s)", kTag, static_cast<unsigned long long>(tab->id), why);
    // A tab that never became a WebSocket goes as any other: it may have
    // been the one that kept the link up.
    OnTabGone(tab);
    for (auto it = upgrading.begin(); it != upgrading.end();) it = it->second == tab ? upgrading.erase(it) : ++it;
    if (tab->raw) {
      // Goes once what was written to it has left.
      QTcpSocket* raw = tab->raw;
      QObject::disconnect(raw, nullptr, context, nullptr);
      QObject::connect(raw, &QTcpSocket::disconnected, raw, &QObject::deleteLater);
      raw->disconnectFromHost();
      if (raw->state() == QAbstractSocket::UnconnectedState) raw->deleteLater();
    }
  }

  // The request is only peeked: the upgrader reads it again from the start.
  void PeekRequest(const std::shared_ptr<Tab>& tab) {
    QTcpSocket* raw = tab->raw;
    if (raw == nullptr || tab->open.load() || tab->closed.load()) return;
    const QByteArray peeked = raw->peek(static_cast<qint64>(settings_.max_request_bytes));
    const qsizetype blank = peeked.indexOf("\r\n\r\n");
    if (blank < 0) {
      if (static_cast<std::size_t>(peeked.size()) >= settings_.max_request_bytes) {
        owner_.Log("[%s] handshake: no blank line within %zu bytes", kTag, settings_.max_request_bytes);
        HandshakeFailed(tab, "request too long");
      }
      return;
    }
    const std::string head = peeked.left(blank + 4).toStdString();
    const bool allowed = MeditechRequestAllowed(head, owner_.port(), settings_.allowed_origins);
    const bool preflight = head.rfind("OPTIONS ", 0) == 0;
    if (!allowed) {
      raw->write(QByteArray::fromStdString(Forbidden()));
      owner_.Log("[%s] handshake: %s refused (origin or host not allowed, %zu-byte origin)", kTag,
                 preflight ? "preflight" : "upgrade", MeditechHeaderValue(head, "Origin").size());
      HandshakeFailed(tab, "refused");
      return;
    }
    if (preflight) {
      const qint64 written = raw->write(QByteArray::fromStdString(PreflightAnswer(head)));
      owner_.Log("[%s] handshake: LNA preflight %s", kTag, written > 0 ? "answered (browser will retry WS)" : "send failed");
      HandshakeFailed(tab, "preflight");
      return;
    }
    QObject::disconnect(raw, &QTcpSocket::readyRead, context, nullptr);
    upgrading[raw->peerPort()] = tab;
    upgrader->handleConnection(raw);
  }

  void TakeUpgraded() {
    while (QWebSocket* socket = upgrader->nextPendingConnection()) {
      auto found = upgrading.find(socket->peerPort());
      if (found == upgrading.end()) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      std::shared_ptr<Tab> tab = found->second;
      upgrading.erase(found);
      if (tab->closed.load()) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      Open(tab, socket);
    }
  }

  void Open(const std::shared_ptr<Tab>& tab, QWebSocket* socket) {
    socket->setMaxAllowedIncomingMessageSize(settings_.max_message_bytes);
    socket->setMaxAllowedIncomingFrameSize(settings_.max_message_bytes);
    tab->socket = socket;
    socket->setParent(context);
    if (tab->raw) QObject::disconnect(tab->raw, nullptr, context, nullptr);
    tab->open.store(true);
    owner_.connected_.store(true);
    tab->up.start();
    QObject::connect(socket, &QWebSocket::textMessageReceived, context,
                     [this, tab](const QString& text) { HandleTabMessage(tab, text.toStdString()); });
    auto frame = [tab] {
      ++tab->frames;
      tab->last_frame_ms = tab->up.elapsed();
    };
    QObject::connect(socket, &QWebSocket::textFrameReceived, context, frame);
    QObject::connect(socket, &QWebSocket::binaryFrameReceived, context, frame);
    QObject::connect(socket, &QWebSocket::pong, context, frame);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context, [tab](QAbstractSocket::SocketError error) {
      if (error == QAbstractSocket::RemoteHostClosedError) {
        tab->peer_closed = true;
      } else if (tab->socket_error == 0) {
        tab->socket_error = static_cast<int>(error) == 0 ? -1 : static_cast<int>(error);
      }
    });
    QObject::connect(socket, &QWebSocket::aboutToClose, context, [tab] { tab->close_frame = true; });
    QObject::connect(socket, &QWebSocket::disconnected, context, [this, tab] { ReadLoopEnded(tab); });
    socket->sendTextMessage(QString::fromUtf8(kDesktopHello));
    owner_.Log("[%s] Sent desktop hello to tab #%llu", kTag, static_cast<unsigned long long>(tab->id));
    PushIntercept(tab);
    owner_.Log("[%s] Read loop started for tab #%llu", kTag, static_cast<unsigned long long>(tab->id));
  }

  std::string EndReason(const Tab& tab) const {
    if (!owner_.running_.load()) return "server_stopping";
    const int close_code = tab.socket ? static_cast<int>(tab.socket->closeCode()) : 0;
    // The library ends a tab that breaks the protocol, sends a message over
    // the bound or text that is not UTF-8 with a close of its own.
    if (tab.close_frame && (close_code == QWebSocketProtocol::CloseCodeProtocolError ||
                            close_code == QWebSocketProtocol::CloseCodeWrongDatatype ||
                            close_code == QWebSocketProtocol::CloseCodeTooMuchData)) {
      return "socket_error close_code=" + std::to_string(close_code);
    }
    if (tab.close_frame) return "close_frame code=" + std::to_string(close_code);
    if (tab.socket_error != 0) return "socket_error code=" + std::to_string(tab.socket_error);
    return "peer_closed";
  }

  void ReadLoopEnded(const std::shared_ptr<Tab>& tab) {
    if (tab->closed.load()) return;
    const qint64 now = tab->up.elapsed();
    const std::uint64_t frames = tab->frames + (tab->close_frame ? 1 : 0);
    const qint64 last = frames > tab->frames ? now : tab->last_frame_ms;
    const std::string reason = EndReason(*tab);
    owner_.Log("[%s] Read loop ended for tab #%llu: %s, up %llus, %llu frames, last frame %llus ago", kTag,
               static_cast<unsigned long long>(tab->id), reason.c_str(), static_cast<unsigned long long>(now / 1000),
               static_cast<unsigned long long>(frames), static_cast<unsigned long long>((now - last) / 1000));
    OnTabGone(tab);
    if (tab->socket) tab->socket->deleteLater();
  }

  void OnTabGone(const std::shared_ptr<Tab>& tab) {
    bool was_driving = false;
    bool link_was_up = false;
    std::uint64_t successor = 0;
    {
      std::lock_guard lock(tabs_mutex);
      tab->closed.store(true);
      tabs.erase(tab->id);
      was_driving = driving_tab == tab->id;
      // Any tab not closed, one still in its handshake included.
      for (const auto& [number, other] : tabs) {
        if (!other->closed.load()) {
          successor = number;
          break;
        }
      }
      if (was_driving) driving_tab = successor;
      link_was_up = link_up;
      if (successor == 0) link_up = false;
    }
    FailTabRpcs(tab->id, owner_.running_.load() ? "disconnected" : "stopped");
    if (successor == 0) owner_.connected_.store(false);
    if (!owner_.running_.load()) return;
    if (successor == 0 && link_was_up) {
      if (callbacks_.onConnectionChanged) callbacks_.onConnectionChanged(false, 0, {});
    } else if (successor != 0 && was_driving) {
      owner_.Log("[%s] Driven tab #%llu went away; releasing focus", kTag, static_cast<unsigned long long>(tab->id));
      if (callbacks_.onFocusChanged) callbacks_.onFocusChanged(false, {}, {});
    }
  }

  void FailTabRpcs(std::uint64_t tab, const std::string& error) {
    std::vector<std::shared_ptr<PendingRpc>> failed;
    {
      std::lock_guard lock(pending_mutex);
      for (auto it = pending.begin(); it != pending.end();) {
        if (it->second->tab == tab) {
          failed.push_back(it->second);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const auto& rpc : failed) Complete(*rpc, {}, error);
  }

  static void Complete(PendingRpc& rpc, std::string result, std::string error) {
    {
      std::lock_guard lock(rpc.mutex);
      rpc.result = std::move(result);
      rpc.error = std::move(error);
      rpc.done = true;
    }
    rpc.cv.notify_all();
  }

  bool IsDriving(std::uint64_t tab) {
    std::lock_guard lock(tabs_mutex);
    return driving_tab == tab;
  }

  void HandleTabMessage(const std::shared_ptr<Tab>& tab, const std::string& text) {
    const auto number = static_cast<unsigned long long>(tab->id);
    bool malformed = false;
    const std::optional<QJsonObject> parsed = ParseObject(text, &malformed);
    if (malformed) {
      owner_.Log("[%s] Malformed JSON (%zu bytes) from tab #%llu", kTag, text.size(), number);
      return;
    }
    if (!parsed) return;
    const QJsonObject& message = *parsed;
    if (message.value(QLatin1String("type")) == QLatin1String("hello")) {
      HandleHello(tab, message);
      return;
    }
    const QJsonValue event = message.value(QLatin1String("event"));
    if (event == QLatin1String("diag")) {
      const std::string kind = StringMember(message, "kind", "?");
      owner_.Log("[%s] tab #%llu diag %.40s", kTag, number, kind.c_str());
      const bool driving = IsDriving(tab->id);
      if (callbacks_.onDiag) {
        callbacks_.onDiag(AppendMember(message, std::string("\"fromDrivingTab\":") + (driving ? "true" : "false")));
      }
      return;
    }
    if (event == QLatin1String("focusChanged")) {
      HandleFocus(tab, message);
      return;
    }
    if (event == QLatin1String("fieldNavigation")) {
      const std::string direction = StringMember(message, "direction", "next");
      if (IsDriving(tab->id)) {
        if (callbacks_.onFieldNavigation) callbacks_.onFieldNavigation(direction);
      } else {
        owner_.Log("[%s] Dropping fieldNavigation (%.20s) from tab #%llu: not the driving tab", kTag,
                   direction.c_str(), number);
      }
      return;
    }
    if (event == QLatin1String("speechApiUnavailable")) {
      const std::string reason = StringMember(message, "reason", "unspecified");
      const bool permanent = reason == "model_owned_by_page";
      if (permanent) tab->no_control_queries.store(true);
      owner_.Log("[%s] Tab #%llu cannot use MSpeech (%.40s)%s", kTag, number, reason.c_str(),
                 permanent ? "; it will not be asked for a control again" : "");
      if (callbacks_.onSpeechApiUnavailable) callbacks_.onSpeechApiUnavailable(reason, permanent);
      return;
    }
    const QJsonValue id = message.value(QLatin1String("id"));
    if (id.isString()) HandleResult(id.toString().toStdString(), message);
  }

  void HandleHello(const std::shared_ptr<Tab>& tab, const QJsonObject& message) {
    const std::int32_t version = VersionOf(message.value(QLatin1String("extensionVersion")));
    const std::string identity = IdentityOf(message);
    bool link_was_up = false;
    {
      std::lock_guard lock(tabs_mutex);
      tab->extension_version = version;
      tab->extension_identity = identity;
      if (driving_tab == 0) driving_tab = tab->id;
      link_was_up = link_up;
      link_up = true;
    }
    const std::string summary = ExtensionSummary(identity);
    owner_.Log("[%s] Extension hello v%d %.300s (tab #%llu%s)", kTag, version, summary.c_str(),
               static_cast<unsigned long long>(tab->id), link_was_up ? ", joining existing link" : "");
    if (!link_was_up && callbacks_.onConnectionChanged) callbacks_.onConnectionChanged(true, version, identity);
  }

  void HandleFocus(const std::shared_ptr<Tab>& tab, const QJsonObject& message) {
    const bool focused = message.value(QLatin1String("focused")) == QJsonValue(true);
    const std::string control = StringMember(message, "controlId", "");
    const std::string reason = NormalizeFocusReason(StringMember(message, "reason", ""));
    bool changed = false;
    bool pass_on = false;
    {
      std::lock_guard lock(tabs_mutex);
      if (focused && !control.empty()) {
        changed = driving_tab != tab->id;
        driving_tab = tab->id;
      }
      pass_on = driving_tab == tab->id;
    }
    if (changed) owner_.Log("[%s] Dareduziv follows tab #%llu", kTag, static_cast<unsigned long long>(tab->id));
    if (pass_on && callbacks_.onFocusChanged) callbacks_.onFocusChanged(focused, control, reason);
  }

  void HandleResult(const std::string& id, const QJsonObject& message) {
    std::shared_ptr<PendingRpc> rpc;
    {
      std::lock_guard lock(pending_mutex);
      auto found = pending.find(id);
      if (found == pending.end()) return;
      rpc = found->second;
    }
    const QJsonValue error = message.value(QLatin1String("error"));
    if (error.isString()) {
      Complete(*rpc, {}, error.toString().toStdString());
      return;
    }
    const QJsonValue result = message.value(QLatin1String("result"));
    Complete(*rpc, result.isUndefined() ? std::string("[]") : CompactValue(result), {});
  }

  void PushIntercept(const std::shared_ptr<Tab>& tab) {
    std::string config;
    {
      std::lock_guard lock(intercept_mutex);
      config = intercept_config;
    }
    if (config.empty() || !tab->open.load() || tab->closed.load() || !tab->socket) return;
    if (tab->socket->sendTextMessage(QString::fromStdString(config)) <= 0) {
      owner_.Log("[%s] fieldNavigationIntercept send failed for tab #%llu", kTag,
                 static_cast<unsigned long long>(tab->id));
    }
  }

  void PushInterceptToAll() {
    std::vector<std::shared_ptr<Tab>> open;
    {
      std::lock_guard lock(tabs_mutex);
      for (const auto& [number, tab] : tabs) {
        if (tab->open.load() && !tab->closed.load()) open.push_back(tab);
      }
    }
    for (const auto& tab : open) PushIntercept(tab);
    owner_.Log("[%s] fieldNavigationIntercept pushed to %zu tab(s)", kTag, open.size());
  }

  // On the server thread: the call's frame to its tab, or the call failed.
  void SendCall(const std::shared_ptr<Tab>& tab, const std::string& frame, const std::shared_ptr<PendingRpc>& rpc,
                const std::string& id) {
    const QString text = QString::fromStdString(frame);
    if (tab->open.load() && !tab->closed.load() && tab->socket &&
        tab->socket->sendTextMessage(text) > 0) {
      return;
    }
    {
      std::lock_guard lock(pending_mutex);
      pending.erase(id);
    }
    Complete(*rpc, {}, "send_failed");
  }

  // On the server thread, at the stop: every connection closed at once.
  void CloseAll() {
    std::vector<std::shared_ptr<Tab>> all;
    {
      std::lock_guard lock(tabs_mutex);
      for (auto& [number, tab] : tabs) all.push_back(tab);
      tabs.clear();
      driving_tab = 0;
      link_up = false;
    }
    for (const auto& tab : all) {
      if (tab->socket) {
        tab->socket->abort();
      } else if (tab->raw) {
        tab->raw->abort();
      }
      tab->closed.store(true);
    }
    upgrading.clear();
    // The context itself stays until the instance goes: a caller may still
    // post to it, and what it posts after this is never run.
    std::vector<QPointer<QObject>> children;
    for (QObject* child : context->children()) children.emplace_back(child);
    for (const QPointer<QObject>& child : children) delete child.data();
    listener = nullptr;
    upgrader = nullptr;
  }
};

MeditechWs::MeditechWs(LogSink log) : log_(std::move(log)) {}

MeditechWs::~MeditechWs() { Stop(); }

void MeditechWs::Log(const char* format, ...) {
  if (!log_) return;
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  log_(line);
}

void MeditechWs::Start(MeditechWsSettings settings, MeditechWsCallbacks callbacks) {
  if (core_) return;
  core_ = std::make_unique<Core>(*this, std::move(settings), std::move(callbacks));
  running_.store(true);
  core_->thread.setObjectName(QStringLiteral("MeditechWs"));
  core_->context = new QObject();
  core_->context->moveToThread(&core_->thread);
  core_->thread.start();
  QMetaObject::invokeMethod(core_->context, [this] { core_->Listen(); }, Qt::BlockingQueuedConnection);
}

void MeditechWs::Stop() {
  if (!running_.exchange(false)) return;
  port_.store(0);
  if (core_->context != nullptr) {
    QMetaObject::invokeMethod(core_->context, [this] { core_->CloseAll(); }, Qt::BlockingQueuedConnection);
  }
  std::vector<std::shared_ptr<PendingRpc>> stopped;
  {
    std::lock_guard lock(core_->pending_mutex);
    for (auto& [id, rpc] : core_->pending) stopped.push_back(rpc);
    core_->pending.clear();
  }
  for (const auto& rpc : stopped) Core::Complete(*rpc, {}, "stopped");
  core_->thread.quit();
  core_->thread.wait();
  connected_.store(false);
}

std::shared_ptr<MeditechWs::PendingRpc> MeditechWs::BeginCall(const std::shared_ptr<Tab>& tab,
                                                             const std::string& method,
                                                             const std::string& args_json) {
  auto rpc = std::make_shared<PendingRpc>();
  rpc->id = std::to_string(next_rpc_id_.fetch_add(1));
  rpc->method = method;
  rpc->tab = tab->id;
  QJsonParseError error{};
  const QJsonDocument args = QJsonDocument::fromJson(QByteArray::fromStdString(args_json), &error);
  const std::string args_text =
      args.isNull() ? std::string("[]") : args.toJson(QJsonDocument::Compact).toStdString();
  const std::string frame = "{\"id\":\"" + rpc->id +
                            "\",\"method\":" + CompactValue(QJsonValue(QString::fromStdString(method))) +
                            ",\"args\":" + args_text + "}";
  {
    std::lock_guard lock(core_->pending_mutex);
    if (!running_.load()) throw MeditechCallError("stopped");
    core_->pending.emplace(rpc->id, rpc);
  }
  // The server thread runs posted jobs in the order they were posted.
  const bool posted =
      core_->Post([core = core_.get(), tab, frame, rpc] { core->SendCall(tab, frame, rpc, rpc->id); });
  if (!posted) {
    std::lock_guard lock(core_->pending_mutex);
    core_->pending.erase(rpc->id);
    throw MeditechCallError("send_failed");
  }
  return rpc;
}

std::string MeditechWs::AwaitCall(const std::shared_ptr<PendingRpc>& rpc, std::chrono::milliseconds timeout) {
  std::unique_lock lock(rpc->mutex);
  const bool done = rpc->cv.wait_for(lock, timeout, [&] { return rpc->done; });
  {
    std::lock_guard pending_lock(core_->pending_mutex);
    core_->pending.erase(rpc->id);
  }
  if (!done) throw MeditechCallError("rpc_timeout:" + rpc->method);
  if (!rpc->error.empty()) throw MeditechCallError(rpc->error);
  return rpc->result;
}

std::string MeditechWs::CallTab(const std::shared_ptr<Tab>& tab, const std::string& method,
                                const std::string& args_json, std::chrono::milliseconds timeout) {
  return AwaitCall(BeginCall(tab, method, args_json), timeout);
}

std::shared_ptr<MeditechWs::Tab> MeditechWs::DrivingTab() {
  if (!connected_.load() || !core_) throw MeditechCallError("not_connected");
  std::shared_ptr<Tab> tab;
  {
    std::lock_guard lock(core_->tabs_mutex);
    auto found = core_->tabs.find(core_->driving_tab);
    if (found != core_->tabs.end() && !found->second->closed.load()) tab = found->second;
  }
  if (!tab) throw MeditechCallError("not_connected");
  return tab;
}

std::string MeditechWs::CallDrivingTab(const std::string& method, const std::string& args_json,
                                       std::chrono::milliseconds timeout) {
  return CallTab(DrivingTab(), method, args_json, timeout);
}

std::shared_ptr<MeditechWs::PendingRpc> MeditechWs::BeginDrivingTabCall(const std::string& method,
                                                                       const std::string& args_json) {
  return BeginCall(DrivingTab(), method, args_json);
}

MeditechListenState MeditechWs::ListenState() const {
  std::lock_guard lock(listen_mutex_);
  MeditechListenState state = listen_state_;
  if (state.listening && port_.load() == 0) state.listening = false;
  return state;
}

std::string MeditechWs::FindFocusedControl(const std::string& method, const std::string& args_json,
                                           std::chrono::milliseconds per_tab_timeout) {
  if (!connected_.load() || !core_) throw MeditechCallError("not_connected");
  std::vector<std::uint64_t> candidates;
  {
    std::lock_guard lock(core_->tabs_mutex);
    auto usable = [](const Tab& tab) { return !tab.closed.load() && !tab.no_control_queries.load(); };
    auto driving = core_->tabs.find(core_->driving_tab);
    if (driving != core_->tabs.end() && usable(*driving->second)) candidates.push_back(driving->first);
    for (const auto& [number, tab] : core_->tabs) {
      if (number != core_->driving_tab && usable(*tab)) candidates.push_back(number);
    }
  }
  for (const std::uint64_t number : candidates) {
    std::shared_ptr<Tab> tab;
    {
      std::lock_guard lock(core_->tabs_mutex);
      auto found = core_->tabs.find(number);
      if (found != core_->tabs.end() && !found->second->closed.load()) tab = found->second;
    }
    if (!tab) continue;
    std::string result;
    try {
      result = CallTab(tab, method, args_json, per_tab_timeout);
    } catch (const MeditechCallError&) {
      continue;
    }
    if (!HasNonEmptyControl(result)) continue;
    bool changed = false;
    {
      std::lock_guard lock(core_->tabs_mutex);
      changed = core_->driving_tab != number;
      core_->driving_tab = number;
    }
    if (changed) {
      Log("[%s] Dareduziv follows tab #%llu (answered %s)", kTag, static_cast<unsigned long long>(number),
          method.c_str());
    }
    return result;
  }
  return {};
}

void MeditechWs::SetFieldNavigationIntercept(const std::string& config_json) {
  const std::optional<QJsonObject> config = ParseObject(config_json);
  if (!config || !config->contains(QLatin1String("armed")) || config->contains(QLatin1String("type"))) {
    Log("[%s] Ignoring malformed fieldNavigationIntercept config", kTag);
    return;
  }
  if (!core_) return;
  {
    std::lock_guard lock(core_->intercept_mutex);
    core_->intercept_config = AppendMember(*config, "\"type\":\"fieldNavigationIntercept\"");
  }
  core_->Post([core = core_.get()] { core->PushInterceptToAll(); });
}

}  // namespace runner::ehr::meditech
