#include "corvane/stt/stt_ws_pre_inject.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "base/json.h"
#include "base/log.h"
#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/socket_requests.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt_ws_pre_inject");
  return log;
}

class PlainClientSocket final : public PreInjectSocket {
 public:
  explicit PlainClientSocket(std::shared_ptr<BaseSttClient> client) : client_(std::move(client)) {}
  base::Json request_pre_inject(const base::Json& payload, double timeout_s) override {
    return client_->request_pre_inject(payload, timeout_s);
  }

 private:
  std::shared_ptr<BaseSttClient> client_;
};

}  // namespace

std::shared_ptr<PreInjectSocket> pre_inject_socket_of(const std::shared_ptr<SttClient>& client) {
  if (auto socket = std::dynamic_pointer_cast<PreInjectSocket>(client)) return socket;
  if (auto plain = std::dynamic_pointer_cast<BaseSttClient>(client)) return std::make_shared<PlainClientSocket>(plain);
  return nullptr;
}

SocketFirstPreInjectClient::SocketFirstPreInjectClient(std::shared_ptr<PreInjectClient> http,
                                                       std::function<std::shared_ptr<PreInjectSocket>()> socket)
    : http_(std::move(http)), socket_(std::move(socket)) {
  if (!http_) throw std::invalid_argument("the socket-first pre-inject client needs an HTTPS client");
}

PreInjectSyncResult SocketFirstPreInjectClient::pre_inject_sync(const PreInjectRequest& request) {
  // The hop keeps the client it read here even if a new session replaces
  // it meanwhile.
  const std::shared_ptr<PreInjectSocket> socket = socket_ ? socket_() : nullptr;
  if (socket) {
    const base::Json body = build_pre_inject_payload(request);
    std::optional<base::Json> answer;
    try {
      answer = socket->request_pre_inject(body, request.timeout_s + PRE_INJECT_NETWORK_ALLOWANCE_S);
    } catch (const SocketUnavailable& unavailable) {
      logger().debug("pre-inject over HTTP: socket unavailable ({})", unavailable.reason());
    }
    if (answer) return pre_inject_result_from_response(*answer, request.text, PRE_INJECT_TRANSPORT_SOCKET);
  }
  return http_->pre_inject_sync(request);
}

}  // namespace corvane
