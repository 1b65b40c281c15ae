/*
 * Wraps one provider client and puts a shared Hooks object between it and the engine's callbacks.
 * The constructor moves the callbacks from the configuration into Hooks and gives the client small
 * forwarders instead, so callbacks can be exchanged later without rebuilding the client. The
 * session id and token are also kept here, because the port answers for them itself.
 */
#include "corvane/stt/stt_failover_plain_client.h"

#include <stdexcept>
#include <utility>

#include "base/json.h"

namespace corvane {

namespace asio = boost::asio;

PlainStreamingSttClient::PlainStreamingSttClient(SttClientConfig config, const BaseSttClientMaker& make)
    : token_(config.auth_token) {
  hooks_->on_token = std::move(config.on_token);
  hooks_->on_status = std::move(config.on_status);
  hooks_->on_terminal_failure = std::move(config.on_terminal_failure);
  // The forwarders hold hooks_, not this, and test for an empty callback because calling an empty
  // std::function throws.
  config.on_token = [hooks = hooks_](const SttToken& token) {
    if (hooks->on_token) hooks->on_token(token);
  };
  config.on_status = [hooks = hooks_](const SttStatus& status) {
    if (hooks->on_status) hooks->on_status(status);
  };
  config.on_terminal_failure = [hooks = hooks_](const SttFailure& failure) {
    if (hooks->on_terminal_failure) hooks->on_terminal_failure(failure);
  };
  client_ = make(std::move(config));
  if (!client_) throw std::invalid_argument("the client maker built no client");
}

void PlainStreamingSttClient::set_session_id(std::string session_id) {
  session_id_ = session_id;
  client_->set_session_id(std::move(session_id));
}

void PlainStreamingSttClient::set_auth_token(base::Secret token) {
  token_ = token;
  client_->set_auth_token(std::move(token));
}

void PlainStreamingSttClient::reset() {
  session_id_.clear();
  client_->reset();
  client_->set_failover_from({});
}

// The type check comes before any change, so a refused adoption leaves the port as it was. The
// contents of Hooks are assigned, not the pointer: the client's forwarders hold the old pointer
// and would miss a new object.
void PlainStreamingSttClient::adopt_press_hooks(const WarmSegmentClient& press) {
  const auto* other = dynamic_cast<const PlainStreamingSttClient*>(&press);
  if (!other) throw std::invalid_argument("a pooled socket adopts only a press client of its own kind");
  // The socket's client calls the press port's callbacks from now on.
  client_->adopt_press_hooks(*other->client_);
  *hooks_ = *other->hooks_;
  token_ = other->token_;
}

asio::awaitable<void> PlainStreamingSttClient::begin_warm_segment(std::string session_id, audio::SttChunkReader reader,
                                                                  base::CancelToken token) {
  co_await client_->begin_warm_segment(session_id, std::move(reader), std::move(token));
  // Recorded only after the client's call has completed; if it throws, session_id() keeps its
  // former value.
  session_id_ = std::move(session_id);
}

}  // namespace corvane
