#include "app/hotkeys/relay/relay_remote_control_server.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/hotkeys/relay/relay_endpoint.h"

namespace app {

namespace {

constexpr std::string_view kTag = "RemoteControlServer";
constexpr const char* kMobileRemote = "Mobile Remote";

std::string textField(const base::Json& message, const char* key, const std::string& fallback) {
  const auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool boolField(const base::Json& message, const char* key, bool fallback) {
  const auto it = message.find(key);
  return it != message.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

int intField(const base::Json& message, const char* key, int fallback) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_number_integer()) return fallback;
  const auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return fallback;
  return static_cast<int>(value);
}

// A field as the warnings show it: text as it is, anything else as JSON,
// absent as "null".
std::string shown(const base::Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end()) return "null";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

RelayRemoteControlServer::RelayRemoteControlServer(RelayClientDeps deps)
    : deps_(std::move(deps)), deviceName_(relayDeviceName(deps_.hostName ? deps_.hostName() : std::nullopt)) {}

RelayRemoteControlServer::~RelayRemoteControlServer() {
  if (flagSubscription_ && deps_.stopListeningToFlags) deps_.stopListeningToFlags(*flagSubscription_);
  if (std::shared_ptr<RelaySocket> socket = std::exchange(socket_, nullptr)) {
    socket->cancelListening();
    socket->close(1001, QStringLiteral("Desktop shutting down"));
  }
  if (phoneAudio_) phoneAudio_->close();
}

void RelayRemoteControlServer::info(const std::string& message) { deps_.logging.info(message, kTag); }
void RelayRemoteControlServer::warning(const std::string& message) { deps_.logging.warning(message, kTag, {}); }

QCoro::Task<> RelayRemoteControlServer::start() {
  if (running_) {
    warning("Remote control relay already running");
    co_return;
  }
  running_ = true;
  attempt_ = 0;
  info("Starting remote control relay client");
  startListeningToFlags();
  connect();
}

void RelayRemoteControlServer::startListeningToFlags() {
  if (flagSubscription_ || !deps_.listenToFlags) return;
  std::weak_ptr<bool> alive = alive_;
  flagSubscription_ = deps_.listenToFlags([this, alive](const FeatureFlag& flags) {
    if (alive.lock()) onFeatureFlags(flags);
  });
}

QCoro::Task<> RelayRemoteControlServer::stop() {
  if (!running_) co_return;
  running_ = false;
  info("Stopping remote control relay client...");
  if (flagSubscription_) {
    if (deps_.stopListeningToFlags) deps_.stopListeningToFlags(*flagSubscription_);
    flagSubscription_.reset();
  }
  cancel(reconnectTimer_);
  cancelLinkTimers();
  dialingAttempt_ = 0;
  releaseAll("desktop shutting down");
  closeSocket(1001, QStringLiteral("Desktop shutting down"));
  info("Remote control relay client stopped");
}

QCoro::Task<> RelayRemoteControlServer::onIdentityChanged() {
  const std::optional<std::string> token = deps_.activeToken();
  if (running_ && token == connectToken_) co_return;
  info(std::string("Auth identity changed — re-registering with relay (impersonating=") +
       (deps_.impersonating() ? "true" : "false") + ")");
  if (!running_) {
    co_await start();
    co_return;
  }
  cancel(reconnectTimer_);
  attempt_ = 0;
  cancelLinkTimers();
  releaseAll("desktop identity changed");
  // A dial still in flight was made with the old identity: it is
  // abandoned, and closes what it yields.
  dialingAttempt_ = 0;
  closeSocket(1000, QStringLiteral("Identity changed"));
  fireChanges();
  connect();
}

void RelayRemoteControlServer::connect() {
  if (!running_ || socket_ || dialingAttempt_ != 0) return;
  connectToken_ = deps_.activeToken();
  if (!connectToken_ || connectToken_->empty()) {
    scheduleReconnect(kGateRetry, false);
    return;
  }
  if (!deps_.currentFlags()->mobileMicEnabled) {
    scheduleReconnect(kGateRetry, false);
    return;
  }
  if (deps_.impersonating()) {
    info("Impersonating — not registering with relay until it ends");
    scheduleReconnect(kGateRetry, false);
    return;
  }
  info("Connecting to relay (attempt " + std::to_string(attempt_ + 1) + ")");
  QUrl url;
  try {
    url = validatedRelayUrl(relayUrl(deps_.socketBaseUrl(), deviceName_));
  } catch (const std::exception& error) {
    connectFailed(error.what());
    return;
  }
  const std::uint64_t id = ++nextAttempt_;
  dialingAttempt_ = id;
  const std::string token = *connectToken_;
  std::weak_ptr<bool> alive = alive_;
  deps_.scheduler.after(kDialTimeout, [this, alive, id] {
    if (!alive.lock() || dialingAttempt_ != id) return;
    dialingAttempt_ = 0;
    timedOutDials_.insert(id);
    connectFailed("Relay dial timed out after 10s");
  });
  deps_.dialer.dial(url, QByteArray("Bearer ") + QByteArray::fromStdString(token),
                    [this, alive, id, token](RelayDialer::Result result) {
                      if (alive.lock()) onDialed(id, token, std::move(result));
                    });
}

void RelayRemoteControlServer::onDialed(std::uint64_t attemptId, std::string token, RelayDialer::Result result) {
  if (attemptId != dialingAttempt_) {
    const bool late = timedOutDials_.erase(attemptId) > 0;
    if (!result.socket) return;
    if (late) {
      info("Relay dial completed after timeout — closing orphan socket");
      result.socket->close(1001, QStringLiteral("Dial timed out"));
    } else {
      result.socket->close(1001, QStringLiteral("Desktop shutting down"));
    }
    return;
  }
  dialingAttempt_ = 0;
  if (!result.socket) {
    connectFailed(result.error);
    return;
  }
  if (!running_ || connectToken_ != token) {
    result.socket->close(1001, QStringLiteral("Desktop shutting down"));
    return;
  }
  keepSocket(std::move(result.socket));
}

void RelayRemoteControlServer::keepSocket(std::shared_ptr<RelaySocket> socket) {
  socket_ = std::move(socket);
  const std::uint64_t generation = ++socketGeneration_;
  std::weak_ptr<bool> alive = alive_;
  auto current = [this, alive, generation] { return alive.lock() && socket_ && socketGeneration_ == generation; };
  socket_->listen({
      .text = [this, current](const QString& text) {
        if (current()) handleMessage(text);
      },
      .binary = [this, current](const QByteArray& bytes) {
        if (current()) handleBinary(bytes);
      },
      .closed = [this, current](int code, const QString& reason) {
        if (current()) onSocketClosed(code, reason);
      },
      .error = [this, current](const QString& error) {
        if (!current()) return;
        warning("Relay socket error: " + error.toStdString());
        onSocketClosed(1006, QString());
      },
  });
  armRelayPing();
  info("Relay socket open, awaiting relay_ready");
}

void RelayRemoteControlServer::connectFailed(const std::string& error) {
  warning("Relay connect failed: " + error);
  scheduleReconnect(backoffDelay());
}

std::chrono::milliseconds RelayRemoteControlServer::backoffDelay() const {
  const std::int64_t base = 2000LL << std::min(attempt_, 5);
  const std::int64_t cap = std::min<std::int64_t>(base, 60000);
  const auto bound = static_cast<std::uint32_t>(std::max<std::int64_t>(1, cap - 250));
  return std::chrono::milliseconds(250 + deps_.random(bound));
}

void RelayRemoteControlServer::scheduleReconnect(std::chrono::milliseconds delay, bool raiseAttempt) {
  if (!running_) return;
  if (raiseAttempt) ++attempt_;
  arm(reconnectTimer_, delay, [this] { connect(); });
}

void RelayRemoteControlServer::arm(TimerSlot& slot, std::chrono::milliseconds delay, std::function<void()> action) {
  const std::uint64_t generation = ++slot.generation;
  slot.armed = true;
  std::weak_ptr<bool> alive = alive_;
  deps_.scheduler.after(delay, [alive, &slot, generation, action = std::move(action)] {
    if (!alive.lock() || !slot.armed || slot.generation != generation) return;
    slot.armed = false;
    action();
  });
}

void RelayRemoteControlServer::cancel(TimerSlot& slot) {
  ++slot.generation;
  slot.armed = false;
}

void RelayRemoteControlServer::cancelLinkTimers() {
  cancel(relayPingTimer_);
  cancel(stableTimer_);
}

void RelayRemoteControlServer::armRelayPing() {
  arm(relayPingTimer_, kRelayPingInterval, [this] {
    writeToSocket(base::Json{{"type", "relay_ping"}});
    armRelayPing();
  });
}

void RelayRemoteControlServer::handleMessage(const QString& text) {
  base::JsonParseError parseError;
  const base::Json message = base::parse_outside_json(text.toStdString(), parseError);
  if (message.is_discarded()) {
    warning("Failed to parse relay message: " + parseError.message);
    return;
  }
  if (!message.is_object()) {
    warning("Failed to parse relay message: not a JSON object");
    return;
  }
  const auto typeIt = message.find("type");
  if (typeIt == message.end() || !typeIt->is_string()) {
    warning("Unknown message type from relay: " + shown(message, "type"));
    return;
  }
  const std::string type = typeIt->get<std::string>();
  const bool attachment = type == "button" || type == "audio_start" || type == "ping" || type == "auth";
  if (attachment && !peerConnected_) markPeerConnected();
  if (type == "relay_ready") {
    onRelayReady(message);
  } else if (type == "relay_pong" || type == "auth") {
  } else if (type == "peer_connected") {
    markPeerConnected();
  } else if (type == "peer_disconnected") {
    if (!peerConnected_) return;
    info("Phone disconnected from relay session");
    releaseAll("phone disconnected");
  } else if (type == "button") {
    onButton(textField(message, "action", "unknown"), boolField(message, "pressed", false));
  } else if (type == "audio_start") {
    onAudioStart(intField(message, "sampleRate", 16000), intField(message, "channels", 1));
  } else if (type == "audio_stop") {
    onAudioStop();
  } else if (type == "ping") {
    sendToRelay(base::Json{{"type", "pong"}});
  } else if (type == "error") {
    warning("Relay error frame: code=" + shown(message, "code") + " message=" + shown(message, "message"));
  } else {
    warning("Unknown message type from relay: " + type);
  }
}

void RelayRemoteControlServer::onRelayReady(const base::Json& message) {
  const auto id = message.find("session_id");
  relaySessionId_ = id != message.end() && id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt;
  registered_ = true;
  arm(stableTimer_, kStablePeriod, [this] {
    if (!registered_) return;
    if (attempt_ > 0) info("Relay link stable for 30s — resetting backoff");
    attempt_ = 0;
  });
  info("Registered with relay (session=" + relaySessionId_.value_or("null") + ", device=\"" + deviceName_ + "\")");
  fireChanges();
}

void RelayRemoteControlServer::markPeerConnected() {
  const bool wasAttached = peerConnected_;
  setPeerConnected(true);
  info(wasAttached ? "Phone re-attached to relay session" : "Phone connected via relay");
  base::Json connected{{"type", "connected"}, {"appName", "Ovelin Dareduziv"}, {"version", "1.0"}};
  if (micStartTriggers_) connected["mic_start_triggers"] = *micStartTriggers_;
  sendToRelay(connected);
  sendToRelay(base::Json{{"type", "status"}, {"dictating", dictating_}});
}

void RelayRemoteControlServer::onButton(const std::string& action, bool pressed) {
  info("Remote button command: action=" + action + " pressed=" + (pressed ? "true" : "false"));
  if (pressed) {
    heldButtons_.insert(action);
  } else {
    heldButtons_.erase(action);
  }
  if (deps_.onHIDButtonEvent) deps_.onHIDButtonEvent({action, pressed, kMobileRemote, action});
}

void RelayRemoteControlServer::onAudioStart(int sampleRate, int channels) {
  if (phoneAudio_) {
    warning("audio_start while a stream is active — keeping the existing stream");
    return;
  }
  sampleRate_ = sampleRate;
  channels_ = channels;
  phoneAudio_.emplace(sampleRate, channels);
  info("Remote audio stream started (" + std::to_string(sampleRate) + "Hz, " + std::to_string(channels) + "ch)");
  fireChanges();
}

void RelayRemoteControlServer::onAudioStop() {
  if (!phoneAudio_) return;
  info("Remote audio stream stopped by phone");
  std::exchange(phoneAudio_, std::nullopt)->close();
  fireChanges();
}

void RelayRemoteControlServer::handleBinary(const QByteArray& bytes) {
  if (!phoneAudio_) return;
  if (!peerConnected_) markPeerConnected();
  if (phoneAudio_) phoneAudio_->add(bytes);
}

void RelayRemoteControlServer::releaseAll(const std::string& reason) {
  const bool hadAudio = phoneAudio_.has_value();
  if (!heldButtons_.empty()) {
    const std::set<std::string> held = std::exchange(heldButtons_, {});
    for (const std::string& action : held) {
      warning("Releasing held Mobile Remote button \"" + action + "\" (" + reason + ")");
      if (deps_.onHIDButtonEvent) deps_.onHIDButtonEvent({action, false, kMobileRemote, action});
    }
  }
  if (phoneAudio_) {
    std::exchange(phoneAudio_, std::nullopt)->close();
    fireChanges();
  }
  setPeerConnected(false);
  if (hadAudio) {
    warning("Phone audio lost mid-stream (" + reason + ")");
    phoneAudioLost_.notify();
  }
}

void RelayRemoteControlServer::closeSocket(int code, const QString& reason) {
  std::shared_ptr<RelaySocket> socket = std::exchange(socket_, nullptr);
  ++socketGeneration_;
  registered_ = false;
  relaySessionId_.reset();
  if (!socket) return;
  socket->cancelListening();
  socket->close(code, reason);
}

void RelayRemoteControlServer::onSocketClosed(int code, const QString& reason) {
  info("Relay socket closed (code=" + std::to_string(code) + " reason=" + reason.toStdString() + ")");
  if (std::shared_ptr<RelaySocket> socket = std::exchange(socket_, nullptr)) socket->cancelListening();
  ++socketGeneration_;
  cancelLinkTimers();
  const bool wasRegistered = std::exchange(registered_, false);
  relaySessionId_.reset();
  releaseAll("relay link lost");
  if (wasRegistered) fireChanges();
  if (running_) scheduleReconnect(backoffDelay());
}

void RelayRemoteControlServer::onFeatureFlags(const FeatureFlag& flags) {
  if (!running_) return;
  if (flags->mobileMicEnabled && !socket_ && dialingAttempt_ == 0) {
    info("Mobile mic enabled for account — registering");
    cancel(reconnectTimer_);
    attempt_ = 0;
    connect();
  } else if (!flags->mobileMicEnabled && socket_) {
    info("Mobile mic disabled for account — leaving relay");
    cancel(reconnectTimer_);
    cancelLinkTimers();
    releaseAll("mobile mic disabled for this account");
    closeSocket(1000, QStringLiteral("Feature disabled"));
    fireChanges();
    scheduleReconnect(kGateRetry, false);
  }
}

void RelayRemoteControlServer::writeToSocket(const base::Json& message) {
  if (!socket_) return;
  if (std::optional<std::string> error = socket_->sendText(QString::fromStdString(message.dump()))) {
    warning("Failed to send to relay: " + *error);
  }
}

void RelayRemoteControlServer::sendToRelay(const base::Json& message) {
  if (registered_) writeToSocket(message);
}

void RelayRemoteControlServer::sendDictatingStatus(bool dictating) {
  dictating_ = dictating;
  if (phoneMicPreferred_ && peerConnected_) sendToRelay(base::Json{{"type", "status"}, {"dictating", dictating}});
}

void RelayRemoteControlServer::setMicStartTriggers(std::string value) {
  if (micStartTriggers_ == value) return;
  micStartTriggers_ = value;
  if (peerConnected_) sendToRelay(base::Json{{"type", "config"}, {"mic_start_triggers", value}});
}

void RelayRemoteControlServer::setPhoneMicPreferred(bool preferred) {
  phoneMicPreferred_ = preferred;
  fireChanges();
}

void RelayRemoteControlServer::setPeerConnected(bool value) {
  if (peerConnected_ == value) return;
  peerConnected_ = value;
  fireChanges();
}

void RelayRemoteControlServer::fireChanges() { changes_.notify(); }

}  // namespace app
