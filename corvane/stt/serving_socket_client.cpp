/*
 * Finds the provider socket client beneath a session client by testing its dynamic type and
 * recursing through the wrappers until a plain client is reached or no type matches.
 */
#include "corvane/stt/serving_socket_client.h"

#include <memory>

#include "corvane/stt/stt_failover.h"
#include "corvane/stt/stt_failover_plain_client.h"
#include "corvane/stt/warm_stt_facade.h"

namespace corvane {

BaseSttClient* serving_socket_client(SttClient& client) {
  if (auto* plain = dynamic_cast<BaseSttClient*>(&client)) return plain;
  if (auto* port = dynamic_cast<PlainStreamingSttClient*>(&client)) return &port->client();
  if (auto* failover = dynamic_cast<FailoverSttClient*>(&client)) return serving_socket_client(failover->active_client());
  if (auto* facade = dynamic_cast<SttSegmentFacade*>(&client)) {
    // The named shared_ptr keeps the connection alive during the recursion only; the raw pointer
    // returned does not extend that lifetime.
    if (const std::shared_ptr<WarmSttConnection> connection = facade->connection()) {
      return serving_socket_client(*connection->client());
    }
    return serving_socket_client(*facade->press_client());
  }
  return nullptr;
}

}  // namespace corvane
