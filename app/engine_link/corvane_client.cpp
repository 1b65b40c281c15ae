#include "app/engine_link/corvane_client.h"

#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/log_details.h"
#include "app/engine_link/connect_errors.h"
#include "app/engine_link/link_handshake.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Corvane";
constexpr std::string_view kEvictionReason = "Replaced by new client";
constexpr std::string_view kEvictedText = "Another app instance took over the engine connection";

Outcome<Unit> done() { return Outcome<Unit>(Unit{}); }

}  // namespace

CorvaneClient::CorvaneClient(EngineClock& clock, LinkSocketFactory& sockets, LoggingService& logging,
                             CorvaneClientContext context)
    : dispatch_(std::make_unique<QObject>()),
      commits(*dispatch_),
      commitTimings(*dispatch_),
      turnReconciles(*dispatch_),
      turnTimings(*dispatch_),
      audioPauses(*dispatch_),
      sttActivity(*dispatch_),
      audioAmplitude(*dispatch_),
      recordingsSaved(*dispatch_),
      recordingsUploaded(*dispatch_),
      audioStatus(*dispatch_),
      sessionAutoStopped(*dispatch_),
      sessionStats(*dispatch_),
      pipelineLifecycle(*dispatch_),
      sttStatus(*dispatch_),
      preInjectUnavailable(*dispatch_),
      clock_(clock),
      sockets_(sockets),
      logging_(logging),
      context_(std::move(context)) {}

CorvaneClient::~CorvaneClient() {
  dispose();
  *alive_ = false;
}

void CorvaneClient::dispose() {
  if (disposed_) return;
  disposed_ = true;
  in_flight_.reset();
  engine_wait_timer_.cancel();
  if (engine_up_) std::exchange(engine_up_, std::nullopt)->set(false);
  reconnect_timer_.cancel();
  stopPhoneAudio();
  dropSocket();
  commits.close();
  commitTimings.close();
  turnReconciles.close();
  turnTimings.close();
  audioPauses.close();
  sttActivity.close();
  audioAmplitude.close();
  recordingsSaved.close();
  recordingsUploaded.close();
  audioStatus.close();
  sessionAutoStopped.close();
  sessionStats.close();
  pipelineLifecycle.close();
  sttStatus.close();
  preInjectUnavailable.close();
}

void CorvaneClient::update(const std::function<void(CorvaneStateFields&)>& change) {
  CorvaneStateFields fields = state_.fields();
  change(fields);
  state_ = CorvaneState(std::move(fields));
  state_listeners_.notify(state_);
}

std::optional<int> CorvaneClient::connectedPort() const {
  if (!socket_ || state_->connection != EngineConnectionState::connected) return std::nullopt;
  return socket_port_;
}

void CorvaneClient::onEngineProcessState(const EngineProcessState& state) {
  port_ = enginePortOf(state);
  const std::optional<EngineProcessStatus> before = std::exchange(last_process_status_, state->status);
  if (state->status == EngineProcessStatus::running && before != EngineProcessStatus::running && !disposed_) {
    auto task = connect();
    (void)task;
  }
  const bool gone = state->status == EngineProcessStatus::stopped || state->status == EngineProcessStatus::notFound;
  if (!engine_up_) return;
  if (state->status == EngineProcessStatus::running) {
    engine_wait_timer_.cancel();
    std::exchange(engine_up_, std::nullopt)->set(true);
  } else if (gone) {
    giveUpOnEngine(state->status);
  }
}

void CorvaneClient::giveUpOnEngine(EngineProcessStatus status) {
  logging_.debug("connect: the engine is not running (" + std::string(memberName(status)) + ")", kTag);
  engine_wait_timer_.cancel();
  // The link ends in error with the reason, as a refused connection does.
  update([](CorvaneStateFields& f) {
    f.connection = EngineConnectionState::error;
    f.lastError = toText(kEngineNotRunningText);
  });
  if (engine_up_) std::exchange(engine_up_, std::nullopt)->set(false);
}

QCoro::Task<Outcome<Unit>> CorvaneClient::connect() {
  const int port = port_;
  if (state_->connection == EngineConnectionState::connected) {
    logging_.debug("connect: already connected, skipping", kTag);
    co_return done();
  }
  // The module's own engine listens on a port chosen at its start. Before
  // it runs there is no port to dial: 8765 may hold an engine left by an
  // earlier run or another user's, which would take this user's audio and
  // answer with its words. The connect waits for the engine instead.
  if (context_.launchesEngine && !disposed_) {
    const EngineProcessStatus status = last_process_status_.value_or(EngineProcessStatus::idle);
    if (status == EngineProcessStatus::stopped || status == EngineProcessStatus::notFound) {
      giveUpOnEngine(status);
      co_return makeFailure<NetworkFailure>(kEngineNotRunningText);
    }
    if (status != EngineProcessStatus::running) {
      logging_.debug("connect: waiting for the engine to start", kTag);
      if (!engine_up_) {
        engine_up_.emplace();
        // The wait is part of the attempt and shares its limit: an engine
        // that starts no further (one that did not stop and is left
        // crashed, a start that hangs) ends the connect all the same.
        engine_wait_timer_ = clock_.after(kConnectLimit, [this] {
          giveUpOnEngine(last_process_status_.value_or(EngineProcessStatus::idle));
        });
      }
      const std::shared_ptr<bool> alive = alive_;
      auto waiter = engine_up_->wait();
      const bool up = co_await waiter;
      if (!*alive || disposed_) co_return makeFailure<NetworkFailure>("Provider disposed");
      if (!up) co_return makeFailure<NetworkFailure>(kEngineNotRunningText);
      co_return co_await connect();
    }
  }
  if (in_flight_) {
    logging_.debug("connect: awaiting in-flight connection to " + linkUrl(port), kTag);
    auto waiter = in_flight_->wait();
    co_return co_await waiter;
  }
  logging_.debug("connect: starting new connection to " + linkUrl(port), kTag);
  Attempt attempt;
  in_flight_ = attempt;
  auto running = openConnection(attempt, port);
  (void)running;
  auto waiter = attempt.wait();
  Outcome<Unit> result = co_await waiter;
  co_return result;
}

void CorvaneClient::whenConnectionSettles(std::function<void()> settled) {
  if (!in_flight_) {
    settled();
    return;
  }
  in_flight_->onSet([settled = std::move(settled)](const Outcome<Unit>&) { settled(); });
}

void CorvaneClient::failAttempt(const Attempt& attempt, const std::string& error) {
  const std::string userText = connectErrorText(error);
  logging_.error("Failed to connect: " + error, kTag,
                 logDetails("websocket_connect_failed", {{"reason", connectErrorClass(error)}}));
  update([&](CorvaneStateFields& f) {
    f.connection = EngineConnectionState::error;
    f.lastError = toText(userText);
  });
  attempt.set(makeFailure<NetworkFailure>(userText));
}

QCoro::Task<void> CorvaneClient::openConnection(Attempt attempt, int port) {
  const std::shared_ptr<bool> alive = alive_;
  if (disposed_) {
    if (in_flight_ && in_flight_->sameAs(attempt)) in_flight_.reset();
    attempt.set(makeFailure<NetworkFailure>("Provider disposed"));
    co_return;
  }
  update([](CorvaneStateFields& f) {
    f.connection = EngineConnectionState::connecting;
    f.lastError.reset();
  });
  logging_.info("Connecting to dictation engine at " + linkUrl(port), kTag);

  std::unique_ptr<LinkSocket> socket = sockets_.create();
  LinkSocket* raw = socket.get();
  auto opening = openWithin(clock_, *raw, port, context_.linkToken(), kConnectLimit);
  const HandshakeEnd end = co_await opening;
  if (!*alive) {
    attempt.set(makeFailure<NetworkFailure>("Provider disposed"));
    co_return;
  }

  // The attempt is forgotten once it ends, unless a newer one replaced it.
  if (in_flight_ && in_flight_->sameAs(attempt)) in_flight_.reset();
  if (disposed_) {
    socket->abort();
    attempt.set(makeFailure<NetworkFailure>("Provider disposed"));
    co_return;
  }
  if (end.error) {
    failAttempt(attempt, *end.error);
    co_return;
  }

  dropSocket();
  socket_ = std::move(socket);
  socket_port_ = port;
  LinkSocketEvents live;
  live.text = [this, raw](const std::string& text) {
    if (socket_.get() == raw) handleText(text);
  };
  live.binary = [](const QByteArray&) {};
  live.pong = [this, raw](const std::string& payload) {
    if (socket_.get() != raw) return;
    if (auto it = pings_.find(payload); it != pings_.end()) it->second.set(true);
  };
  live.error = [this, raw](const std::string& err, std::optional<int>) { onSocketError(raw, err); };
  live.closed = [this, raw](std::optional<int> code, const std::string& reason) {
    onSocketClosed(raw, code, reason);
  };
  raw->setEvents(std::move(live));

  reconnect_attempts_ = 0;
  update([](CorvaneStateFields& f) { f.connection = EngineConnectionState::connected; });
  syncAuthToken();
  logging_.info("Connected to dictation engine", kTag);
  attempt.set(done());
}

void CorvaneClient::onSocketError(const LinkSocket* socket, const std::string& error) {
  if (socket != socket_.get()) return;
  logging_.error("WebSocket error: " + error, kTag, logDetails("websocket_dropped_during_session"));
  if (disposed_) return;
  update([&](CorvaneStateFields& f) {
    f.connection = EngineConnectionState::error;
    f.lastError = toText(connectErrorText(error));
  });
}

void CorvaneClient::dropSocket() {
  if (!socket_) return;
  socket_->abort();
  socket_.reset();
  // A waiter resumes inside `set` and forgets its entry: the map is taken
  // out first.
  for (auto& [payload, answered] : std::exchange(pings_, {})) answered.set(false);
}

void CorvaneClient::onSocketClosed(const LinkSocket* socket, std::optional<int> code, const std::string& reason) {
  // A late close of a socket that was replaced concerns nobody.
  if (socket != socket_.get()) return;
  const bool evicted = reason == kEvictionReason;
  const std::string codeText = code ? std::to_string(*code) : "null";
  if (evicted) {
    logging_.warning("Connection evicted by another app instance (code=" + codeText + ", reason=\"" + reason +
                         "\") — will NOT reconnect",
                     kTag, logDetails());
  } else {
    logging_.info("WebSocket connection closed (code=" + codeText + ", reason=\"" + reason + "\")", kTag);
  }
  stopPhoneAudio();
  dropSocket();
  if (disposed_) return;
  const bool wasConnected = state_->connection == EngineConnectionState::connected;
  update([&](CorvaneStateFields& f) {
    f.connection = EngineConnectionState::disconnected;
    if (evicted) {
      f.lastError = toText(kEvictedText);
    } else {
      f.lastError.reset();
    }
  });
  if (evicted) {
    reconnect_attempts_ = kMaxReconnectAttempts;
    return;
  }
  if (context_.isQuitting()) return;
  if (!wasConnected) return;
  if (reconnect_attempts_ < kMaxReconnectAttempts) {
    scheduleReconnect();
  } else {
    logging_.error("WebSocket reconnect exhausted after 5 attempts", kTag,
                   logDetails("websocket_reconnect_exhausted", {}, {{"max_attempts", std::int64_t{5}}}));
  }
}

void CorvaneClient::scheduleReconnect() {
  reconnect_timer_.cancel();
  const int n = ++reconnect_attempts_;
  const auto delay = kReconnectStep * n;
  logging_.info("Reconnecting in " + std::to_string(delay.count()) + "ms (attempt " + std::to_string(n) + "/5)",
                kTag);
  reconnect_timer_ = clock_.after(delay, [this] {
    if (disposed_ || context_.isQuitting()) return;
    auto task = connect();
    (void)task;
  });
}

}  // namespace app
