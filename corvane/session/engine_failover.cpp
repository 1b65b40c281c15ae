// The session's move to its fallback recognition provider, as the engine
// sees it: a shed lease for the next sessions, the mode flags re-derived
// from the provider now live, the session's first failover in its stats,
// and one stt.status for the app.
#include <cctype>
#include <string>
#include <string_view>

#include <boost/asio/post.hpp>

#include "corvane/session/engine_impl.h"

namespace corvane {

using engine_detail::logger;
namespace asio = boost::asio;

namespace {

std::string lower_mode(SttMode mode) {
  std::string out(wire_value(mode));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void Corvane::Impl::on_stt_failover(SttMode from_mode, SttMode to_mode, const SttFailure& failure) {
  logger().warning("STT provider failover {} -> {} session={} (primary failure code={} reason={} attempts={})",
                   wire_value(from_mode), wire_value(to_mode), session.session_id, failure.code, failure.reason,
                   failure.attempts);
  if (failure.routing_lease_s && *failure.routing_lease_s != 0) {
    recognition.stt_routing_lease->grant(from_mode, to_mode, static_cast<double>(*failure.routing_lease_s));
  }
  // The failover client answers every mode question with its live child.
  refresh_stt_mode_attributes();
  if (!reporting.session_stats->stt_provider_failover) {
    reporting.session_stats->stt_provider_failover =
        SttProviderFailover{lower_mode(from_mode), lower_mode(to_mode), failure.attempts, failure.detail};
  }
  SttStatusEvent event{std::string(STT_STATE_RECONNECTING),
                       std::string(STT_STATUS_CODE_PROVIDER_FAILOVER),
                       lower_mode(to_mode),
                       "Switching transcription provider after " + std::string(wire_value(from_mode)) +
                           " failed: " + failure.detail,
                       true,
                       failure.attempts};
  asio::post(loop, [this, event] {
    if (event_bus) event_bus->emit_stt_status(event);
  });
}

}  // namespace corvane
