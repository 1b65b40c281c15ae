#include "corvane/stt/stt_failover_plain_client.h"

#include <stdexcept>
#include <utility>

namespace corvane {

PlainStreamingSttClient::PlainStreamingSttClient(SttClientConfig config, const BaseSttClientMaker& make) {
  hooks_->on_token = std::move(config.on_token);
  hooks_->on_status = std::move(config.on_status);
  hooks_->on_terminal_failure = std::move(config.on_terminal_failure);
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

void PlainStreamingSttClient::reset() {
  set_session_id({});
  client_->set_build_info({});
  client_->set_failover_from({});
}

}  // namespace corvane
