#include "runner/ehr/remote_session/citrix_bridge_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/json.h"
#include "runner/host/unix_socket.h"
#include "runner/log/native_log.h"

namespace runner::ehr {

namespace {

constexpr const char* kSocketName = "OvelinDareduziv";
constexpr int kExchangeAttempts = 5;
constexpr int kProbeAttempts = 2;
constexpr int kHeartbeatThreshold = 2;
constexpr int kReadTimeoutThreshold = 2;
constexpr std::chrono::milliseconds kPollStep{10};

// The errors that mean the connection is gone (end of stream counts too).
bool isBrokenError(int error) {
  return error == EBADF || error == EPIPE || error == ECONNRESET || error == ENOTCONN;
}

// The kind a body names in its compact type member, for the log (never the
// body itself: replies carry field text).
std::string messageType(std::string_view body) {
  constexpr std::string_view kLead = "\"type\":\"";
  const std::size_t at = body.find(kLead);
  if (at == std::string_view::npos) return "no type";
  std::string type;
  for (std::size_t i = at + kLead.size(); i < body.size() && type.size() < 32; ++i) {
    const char c = body[i];
    if (!((c >= 'A' && c <= 'Z') || c == '_')) break;
    type.push_back(c);
  }
  return type.empty() ? "no type" : type;
}

}  // namespace

std::filesystem::path CitrixBridgeClient::DefaultSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::filesystem::path folder =
      runtime != nullptr && *runtime != '\0' ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
  return folder / kSocketName;
}

CitrixBridgeClient::CitrixBridgeClient(Options options)
    : options_(std::move(options)), log_(*options_.log), peer_uid_(options_.peer_uid.value_or(::getuid())) {}

CitrixBridgeClient::~CitrixBridgeClient() {
  events_->events = nullptr;
  RequestShutdown();
  {
    std::lock_guard lock(fd_mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  if (heartbeat_.joinable()) heartbeat_.join();
  std::lock_guard exchange(exchange_mutex_);
  closeLocked();
}

void CitrixBridgeClient::setEvents(CitrixEvents* events) { events_->events = events; }

bool CitrixBridgeClient::EnsureConnected() {
  if (connected_.load() && !reopen_needed_.load()) return true;
  std::lock_guard lock(connect_mutex_);
  if (connected_.load() && !reopen_needed_.load()) return true;
  if (connected_.load()) {
    // After a failed exchange: its late reply dies with the old connection.
    log_.NativeLogPrintf("[Citrix] Reopening the connection after a failed exchange");
    const int timeouts = read_timeouts_.load();
    {
      std::lock_guard exchange(exchange_mutex_);
      closeLocked();
    }
    const bool reopened = connectSocket();
    if (!reopened) {
      connected_.store(false);
      notifyConnectionLost();
      return false;
    }
    read_timeouts_.store(timeouts);
    return true;
  }
  return connectSocket();
}

bool CitrixBridgeClient::connectSocket() {
  const std::string path = options_.socket_path.string();
  log_.NativeLogPrintf("[Citrix] Attempting to connect to socket: %s", path.c_str());
  ready_received_.store(false);
  clearStrings();
  const int fd = ConnectUnixSocket(options_.socket_path, true);
  if (fd < 0) {
    const int error = errno;
    log_.NativeLogPrintf("[Citrix] Failed to connect to socket, error=%d (%s)", error, std::strerror(error));
    connected_.store(false);
    return false;
  }
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != peer_uid_) {
    log_.NativeLogPrintf("[Citrix] Failed to connect to socket: its bridge runs as uid %u, not %u",
                         static_cast<unsigned>(peer.uid), static_cast<unsigned>(peer_uid_));
    ::close(fd);
    connected_.store(false);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  {
    std::lock_guard exchange(exchange_mutex_);
    std::lock_guard descriptor(fd_mutex_);
    fd_ = fd;
  }
  reopen_needed_.store(false);
  connected_.store(true);
  log_.NativeLogPrintf("[Citrix] Connected to socket successfully");
  if (!heartbeat_started_.exchange(true)) {
    stop_requested_.store(false);
    heartbeat_ = std::thread([this] { heartbeat(); });
  }
  notifyConnectionInfo();
  return true;
}

void CitrixBridgeClient::closeLocked() {
  std::lock_guard descriptor(fd_mutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  reopen_needed_.store(false);
}

void CitrixBridgeClient::brokenLocked(bool notify) {
  closeLocked();
  const bool was_connected = connected_.exchange(false);
  ready_received_.store(false);
  read_timeouts_.store(0);
  clearStrings();
  log_.NativeLogPrintf("[Citrix] Disconnected from socket");
  if (notify && was_connected) notifyConnectionLost();
}

void CitrixBridgeClient::Disconnect(bool notify) {
  std::lock_guard lock(connect_mutex_);
  const bool was_connected = connected_.exchange(false);
  {
    // Wakes an exchange in flight: its I/O fails at once, and it finds the
    // link already marked closed, so it tells the app nothing of its own.
    std::lock_guard descriptor(fd_mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  {
    std::lock_guard exchange(exchange_mutex_);
    brokenLocked(false);
  }
  if (notify && was_connected) notifyConnectionLost();
}

bool CitrixBridgeClient::IsAvailable() {
  if (connected_.load()) {
    bool broken = false;
    {
      std::lock_guard descriptor(fd_mutex_);
      pollfd watched{fd_, POLLRDHUP, 0};
      broken = fd_ < 0 || (::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL |
                                                                               POLLRDHUP)) != 0);
    }
    if (!broken) return true;
    log_.NativeLogPrintf("[Citrix] isAvailable: socket broken, marking disconnected");
    Disconnect(true);
  }
  const int probe = ConnectUnixSocket(options_.socket_path, true);
  if (probe >= 0) {
    ::close(probe);
    return true;
  }
  const int error = errno;
  // A bridge whose backlog is full is there, only busy.
  if (error == EAGAIN) return true;
  if (error == ENOENT || error == ECONNREFUSED) return false;
  log_.NativeLogPrintf("[Citrix] isAvailable: connect probe failed, error=%d (%s)", error, std::strerror(error));
  return false;
}

bool CitrixBridgeClient::readExactly(char* data, std::size_t size, std::chrono::steady_clock::time_point deadline,
                                     int& error) {
  std::size_t done = 0;
  while (done < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = ETIMEDOUT;
      return false;
    }
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      error = errno;
      return false;
    }
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd_, data + done, size - done, 0);
    if (got == 0) {
      error = ECONNRESET;
      return false;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = errno;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool CitrixBridgeClient::readMessage(std::string& body, std::chrono::milliseconds timeout) {
  if (!connected_.load() || fd_ < 0) {
    log_.NativeLogPrintf("[Citrix] Not connected, cannot read message");
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      log_.NativeLogPrintf("[Citrix] Read timeout, no data available");
      if (connected_.load() && read_timeouts_.fetch_add(1) + 1 >= kReadTimeoutThreshold) {
        log_.NativeLogPrintf("[Citrix] Read timeout threshold exceeded, marking disconnected");
        brokenLocked(true);
      }
      return false;
    }
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready <= 0) continue;
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) {
      const int error = errno;
      if (isBrokenError(error)) {
        log_.NativeLogPrintf("[Citrix] Peek failed, error=%d", error);
        brokenLocked(true);
        return false;
      }
    } else if (waiting >= 4) {
      break;
    } else if (waiting == 0) {
      // Readable with nothing to read: the bridge closed its end.
      log_.NativeLogPrintf("[Citrix] The bridge closed the connection");
      brokenLocked(true);
      return false;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  unsigned char prefix[4];
  int error = 0;
  if (!readExactly(reinterpret_cast<char*>(prefix), sizeof prefix, deadline, error)) {
    log_.NativeLogPrintf("[Citrix] Failed to read length prefix, error=%d", error);
    if (isBrokenError(error)) brokenLocked(true);
    return false;
  }
  const std::uint32_t length = DecodeFrameLength(prefix);
  if (!IsAcceptedFrameLength(length)) {
    // The refused body is still on the connection: read on, and its bytes
    // would be taken for a length, every later frame misread. The
    // connection goes.
    log_.NativeLogPrintf("[Citrix] Invalid message length: %u, disconnecting", length);
    brokenLocked(true);
    return false;
  }
  std::string text(length, '\0');
  if (!readExactly(text.data(), length, deadline, error)) {
    // A body read part-way leaves the stream misframed just the same.
    log_.NativeLogPrintf("[Citrix] Failed to read message body, error=%d", error);
    brokenLocked(true);
    return false;
  }
  body = std::move(text);
  read_timeouts_.store(0);
  log_.NativeLogPrintf("[Citrix] Received %u bytes (%s)", length, messageType(body).c_str());
  return true;
}

void CitrixBridgeClient::markFailed() {
  if (connected_.load()) reopen_needed_.store(true);
}

bool CitrixBridgeClient::SendAndReceive(std::string_view request, std::string& reply, std::string_view wanted,
                                        int attempts, std::chrono::milliseconds timeout) {
  std::lock_guard exchange(exchange_mutex_);
  if (!connected_.load() || fd_ < 0) {
    log_.NativeLogPrintf("[Citrix] Not connected, cannot send message");
    return false;
  }
  if (request.size() > kMaxBridgeFrameBody) {
    // A bridge reads frames by the same limit: it would refuse this one and
    // lose the connection's framing with it.
    log_.NativeLogPrintf("[Citrix] Request of %zu bytes refused: over the frame limit", request.size());
    return false;
  }
  const std::string frame = EncodeBridgeFrame(request);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t wrote = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EPIPE;
      log_.NativeLogPrintf("[Citrix] Failed to write message, error=%d", error);
      if (isBrokenError(error)) {
        brokenLocked(true);
      } else {
        markFailed();
      }
      return false;
    }
    sent += static_cast<std::size_t>(wrote);
  }
  log_.NativeLogPrintf("[Citrix] Sent %zu bytes (%s)", request.size(), messageType(request).c_str());
  const std::string wanted_text(wanted);
  // The whole exchange is bounded as well as each read: the messages read in
  // between spend no attempt, and a bridge that kept sending them would
  // otherwise hold the exchange (and the lock) open without end. The bound
  // leaves room for every attempt's full time-out.
  const auto exchange_deadline = std::chrono::steady_clock::now() + timeout * attempts;
  int attempt = 0;
  while (attempt < attempts) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(exchange_deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      log_.NativeLogPrintf("[Citrix] No %s within the exchange's %lld ms", wanted_text.c_str(),
                           static_cast<long long>((timeout * attempts).count()));
      markFailed();
      return false;
    }
    std::string body;
    if (!readMessage(body, std::min(timeout, left))) {
      log_.NativeLogPrintf("[Citrix] Read failed on attempt %d", attempt + 1);
      markFailed();
      return false;
    }
    switch (ClassifyBridgeMessage(body, wanted)) {
      case BridgeMessageKind::Ready: {
        ready_received_.store(true);
        const std::optional<base::Json> ready = ParseBridgeObject(body);
        if (ready) {
          const auto version = ready->find("version");
          if (version != ready->end() && version->is_string() && setServerVersion(version->get<std::string>())) {
            log_.NativeLogPrintf("[Citrix] READY received, server version: %s",
                                 version->get<std::string>().c_str());
          }
        }
        notifyConnectionInfo();
        break;
      }
      case BridgeMessageKind::MeditechEvent: relayMeditechEvent(body); break;
      case BridgeMessageKind::Diagnostic: relayDiagnostic(body); break;
      case BridgeMessageKind::Awaited:
        learnFromResponse(body);
        reply = std::move(body);
        return true;
      case BridgeMessageKind::Unexpected:
        learnFromResponse(body);
        log_.NativeLogPrintf("[Citrix] Got unexpected response type %s (wanted %s), retrying",
                             messageType(body).c_str(), wanted_text.c_str());
        ++attempt;
        break;
    }
  }
  log_.NativeLogPrintf("[Citrix] Failed to get expected response type %s after %d attempts", wanted_text.c_str(),
                       attempts);
  markFailed();
  return false;
}

void CitrixBridgeClient::learnFromResponse(const std::string& reply) {
  const std::optional<base::Json> parsed = ParseBridgeObject(reply);
  if (!parsed) return;
  const auto version = parsed->find("version");
  if (version != parsed->end() && version->is_string() && setServerVersion(version->get<std::string>())) {
    log_.NativeLogPrintf("[Citrix] Bridge version learned from response: %s", version->get<std::string>().c_str());
    notifyConnectionInfo();
  }
  const std::string title = ReadBridgeString(*parsed, "windowTitle");
  const std::string window_class = ReadBridgeString(*parsed, "className");
  const std::string hwnd = ReadBridgeString(*parsed, "windowHwnd");
  if (title.empty() && window_class.empty() && hwnd.empty()) return;
  if (setWindowInfo(title, window_class, hwnd)) notifyConnectionInfo();
}

bool CitrixBridgeClient::setServerVersion(const std::string& version) {
  std::lock_guard lock(state_mutex_);
  if (server_version_ == version) return false;
  server_version_ = version;
  return true;
}

bool CitrixBridgeClient::setWindowInfo(const std::string& title, const std::string& window_class,
                                       const std::string& hwnd) {
  std::lock_guard lock(state_mutex_);
  if (window_title_ == title && window_class_ == window_class && window_hwnd_ == hwnd) return false;
  window_title_ = title;
  window_class_ = window_class;
  window_hwnd_ = hwnd;
  return true;
}

void CitrixBridgeClient::clearStrings() {
  std::lock_guard lock(state_mutex_);
  server_version_.clear();
  window_title_.clear();
  window_class_.clear();
  window_hwnd_.clear();
}

CitrixLinkInfo CitrixBridgeClient::snapshot() {
  CitrixLinkInfo info;
  info.connected = connected_.load();
  info.readyReceived = ready_received_.load();
  std::lock_guard lock(state_mutex_);
  info.serverVersion = server_version_;
  info.windowTitle = window_title_;
  info.windowClass = window_class_;
  info.windowHwnd = window_hwnd_;
  return info;
}

void CitrixBridgeClient::post(std::function<void(CitrixEvents&)> call) {
  if (!options_.post_ui) return;
  options_.post_ui([slot = events_, call = std::move(call)] {
    if (slot->events != nullptr) call(*slot->events);
  });
}

void CitrixBridgeClient::notifyConnectionInfo() {
  post([info = snapshot()](CitrixEvents& events) { events.onConnectionInfo(info); });
}

void CitrixBridgeClient::notifyConnectionLost() {
  post([](CitrixEvents& events) { events.onConnectionLost(); });
}

void CitrixBridgeClient::relayDiagnostic(const std::string& body) {
  const std::optional<base::Json> parsed = ParseBridgeObject(body);
  if (!parsed) return;
  post([diagnostic = ReadBridgeDiagnostic(*parsed)](CitrixEvents& events) { events.onBridgeDiagnostic(diagnostic); });
}

void CitrixBridgeClient::relayMeditechEvent(const std::string& body) {
  const std::optional<base::Json> parsed = ParseBridgeObject(body);
  if (!parsed) return;
  const auto type = parsed->find("type");
  const std::string kind = type != parsed->end() && type->is_string() ? type->get<std::string>() : std::string();
  if (kind == "MEDITECH_FOCUS") {
    MeditechFocusEvent event{ReadBridgeBool(*parsed, "focused"), ReadBridgeString(*parsed, "controlId"),
                             ReadBridgeString(*parsed, "reason")};
    post([event = std::move(event)](CitrixEvents& events) { events.onMeditechFocus(event); });
  } else if (kind == "MEDITECH_CONNECTION") {
    MeditechConnectionEvent event;
    event.connected = ReadBridgeBool(*parsed, "connected");
    event.extensionVersion = ReadBridgeInt(*parsed, "extensionVersion");
    const auto extension = parsed->find("extension");
    if (extension != parsed->end() && extension->is_object()) event.extensionIdentity = extension->dump();
    post([event = std::move(event)](CitrixEvents& events) { events.onMeditechConnection(event); });
  }
}

std::optional<bool> CitrixBridgeClient::ResultRequest(std::string_view request) {
  std::string reply;
  if (!SendAndReceive(request, reply, "RESULT", kExchangeAttempts, options_.timing.exchange_timeout)) {
    return std::nullopt;
  }
  return IsResultOk(reply);
}

bool CitrixBridgeClient::Ping(std::chrono::milliseconds timeout) {
  std::string reply;
  return SendAndReceive(PingRequest(), reply, "PONG", kProbeAttempts, timeout);
}

bool CitrixBridgeClient::CommitText(std::string_view text) {
  log_.NativeLogPrintf("[Citrix] commitText: sending %zu chars", text.size());
  const std::optional<bool> ok = ResultRequest(CommitTextRequest(text));
  if (!ok) {
    log_.NativeLogPrintf("[Citrix] commitText: failed to get RESULT response");
    return false;
  }
  log_.NativeLogPrintf("[Citrix] commitText response: ok=%s", *ok ? "true" : "false");
  return *ok;
}

bool CitrixBridgeClient::TabNavigate(bool next) { return ResultRequest(TabNavigateRequest(next)).value_or(false); }

FocusInfoResult CitrixBridgeClient::GetFocusInfo(std::int32_t before, std::int32_t after) {
  FocusInfoResult result;
  std::string reply;
  if (!SendAndReceive(FocusInfoRequest(before, after), reply, "FOCUS_INFO", kExchangeAttempts,
                      options_.timing.exchange_timeout)) {
    log_.NativeLogPrintf("[Citrix] getFocusInfo: failed to get FOCUS_INFO response");
    return result;
  }
  const std::optional<base::Json> parsed = ParseBridgeObject(reply);
  if (!parsed) {
    log_.NativeLogPrintf("[Citrix] getFocusInfo: the %zu-byte reply did not parse", reply.size());
    result.outcome = FocusInfoOutcome::Unparsable;
    return result;
  }
  result.outcome = FocusInfoOutcome::Read;
  result.info = ReadFocusInfo(*parsed);
  log_.NativeLogPrintf("[Citrix] getFocusInfo parsed: text=%zu chars, caret=%d, hasFocus=%s", result.info.text.size(),
                       result.info.caretPosition,
                       result.info.hasFocus ? "true" : "false");
  return result;
}

std::optional<base::Json> CitrixBridgeClient::MeditechRequest(std::string_view request) {
  std::string reply;
  if (!SendAndReceive(request, reply, "MEDITECH_RESULT", kExchangeAttempts, options_.timing.exchange_timeout)) {
    return std::nullopt;
  }
  return ParseBridgeObject(reply);
}

CitrixLinkInfo CitrixBridgeClient::GetConnectionInfo() {
  CitrixLinkInfo info = snapshot();
  if (info.connected) {
    std::string reply;
    if (SendAndReceive(ConnectionProbeRequest(), reply, "FOCUS_INFO", kProbeAttempts, options_.timing.probe_timeout)) {
      const std::optional<base::Json> parsed = ParseBridgeObject(reply);
      if (parsed) {
        const std::string title = ReadBridgeString(*parsed, "windowTitle");
        const std::string window_class = ReadBridgeString(*parsed, "className");
        const std::string hwnd = ReadBridgeString(*parsed, "windowHwnd");
        if (!title.empty() || !window_class.empty()) {
          info.windowTitle = title;
          info.windowClass = window_class;
          info.windowHwnd = hwnd;
          if (setWindowInfo(title, window_class, hwnd)) notifyConnectionInfo();
        }
      }
    }
  }
  log_.NativeLogPrintf("[Citrix] getConnectionInfo: connected=%d, version=%s", info.connected ? 1 : 0,
                       info.serverVersion.c_str());
  return info;
}

void CitrixBridgeClient::RequestShutdown() {
  {
    std::lock_guard lock(stop_mutex_);
    stop_requested_.store(true);
  }
  stop_wake_.notify_all();
}

void CitrixBridgeClient::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(stop_mutex_);
  stop_wake_.wait_for(lock, duration, [this] { return stop_requested_.load(); });
}

void CitrixBridgeClient::heartbeat() {
  int failures = 0;
  while (!stop_requested_.load()) {
    if (!connected_.load()) {
      failures = 0;
      sleepFor(options_.timing.idle_interval);
      continue;
    }
    // A failed exchange left a late reply behind: the ping goes over a
    // fresh connection too. It never reconnects a closed link.
    if (reopen_needed_.load() && !EnsureConnected()) continue;
    if (Ping(options_.timing.probe_timeout)) {
      failures = 0;
    } else {
      ++failures;
      log_.NativeLogPrintf("[Citrix] Heartbeat failed (%d/%d)", failures, kHeartbeatThreshold);
      if (failures >= kHeartbeatThreshold) {
        log_.NativeLogPrintf("[Citrix] Heartbeat threshold exceeded, marking disconnected");
        Disconnect(true);
        failures = 0;
      }
    }
    sleepFor(options_.timing.heartbeat_interval);
  }
}

}  // namespace runner::ehr
