/*
 * Builds the table from recognition mode to client factory, shields the client from its owner's
 * callbacks, and implements the client that recognises nothing. The factories only run when a
 * caller invokes an entry's make function, so building the table creates no client. Status reports
 * pass a debounce before the owner sees them; terminal failures go straight through.
 */
#include "corvane/stt/stt_client.h"

#include <exception>

#include "base/failure.h"
#include "base/log.h"
#include "corvane/stt/assembly_stt_client.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/stt/stt_failover_plain_client.h"
#include "corvane/stt/sync/sync_stt_client.h"

namespace corvane {

namespace {
const base::log::Logger& logger() {
  // Constructed on first use, so logging does not depend on the initialisation order of globals in
  // other source files.
  static const base::log::Logger log("corvane.stt_client");
  return log;
}
}  // namespace

SttClientRegistry production_stt_clients() {
  SttClientRegistry registry;
  // The socket providers come behind their ports, so the engine can wrap
  // them in a press facade and a failover client.
  registry.classes[SttMode::MISTRAL] = SttClientClass{"MistralSttClient", [](const SttClientConfig& config) {
                                                        // The port receives the configuration together with
                                                        // a factory, and the inner client is built from
                                                        // whatever configuration the port hands to that
                                                        // factory, not directly from the one given here.
                                                        return std::make_shared<PlainStreamingSttClient>(
                                                            config, [](SttClientConfig ported) {
                                                              return std::make_shared<MistralSttClient>(ported);
                                                            });
                                                      }};
  registry.classes[SttMode::ASSEMBLY] = SttClientClass{"AssemblySttClient", [](const SttClientConfig& config) {
                                                         return std::make_shared<PlainStreamingSttClient>(
                                                             config, [](SttClientConfig ported) {
                                                               return std::make_shared<AssemblySttClient>(ported);
                                                             });
                                                       }};
  registry.classes[SttMode::ASSEMBLY_SYNC] =
      SttClientClass{"AssemblySyncSttClient", [](const SttClientConfig& config) {
                       // This client is registered directly, without a port around it.
                       return std::make_shared<AssemblySyncSttClient>(config);
                     }};
  return registry;
}

SttOwnerReports::SttOwnerReports(std::function<void(const SttStatus&)> on_status,
                                 std::function<void(const SttFailure&)> on_terminal_failure)
    : on_status_(std::move(on_status)), on_terminal_failure_(std::move(on_terminal_failure)) {}

void SttOwnerReports::status(const SttStatus& status) {
  // The callback is tested first, so without a listener nothing is recorded in the debounce.
  // Otherwise the state is recorded before the call: a "connected" whose callback throws counts as
  // reported, and an immediate repeat is dropped.
  if (!on_status_ || !debounce_.admit(status.state)) return;
  try {
    on_status_(status);
  } catch (...) {
    logger().error("STT status callback failed: {}", base::describe_failure(std::current_exception()));
  }
}

void SttOwnerReports::terminal_failure(const SttFailure& failure) {
  // No debounce applies here, so each call reaches the owner; reporting a run's failure only once
  // is up to the caller.
  if (!on_terminal_failure_) return;
  try {
    on_terminal_failure_(failure);
  } catch (...) {
    logger().error("STT terminal-failure callback failed: {}", base::describe_failure(std::current_exception()));
  }
}

NullSttClient::NullSttClient(SttClientConfig config) : config_(std::move(config)) {}

boost::asio::awaitable<void> NullSttClient::run(audio::AudioRingBuffer&, base::CancelToken token) {
  logger().info("{} has no recognition provider in this build: connected to nothing, no tokens (session_id={})",
                wire_value(config_.mode), session_id_);
  // The wait uses a copy kept in the coroutine frame instead of the member. request_stop sets the
  // member, so this relies on copies of the event sharing their state.
  const base::AsyncEvent stop_requested = stop_requested_;
  // No time limit is passed, so the run lasts until a stop or a cancellation; the token is moved
  // because nothing after this line needs it.
  co_await stop_requested.wait(std::nullopt, std::move(token));
}

void NullSttClient::request_stop() { stop_requested_.set(); }

}  // namespace corvane
