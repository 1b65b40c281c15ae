// The session's recognition client as the engine builds it: the provider
// client of the session's mode, behind a per-press facade over the warm
// socket pool where the provider keeps sockets between presses, and behind
// a failover client where a fallback provider applies. Each session gets a
// fresh object, so a stopped session's client still draining in the
// background never has its state reset by the next session's setup.
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_keyterms.h"
#include "corvane/session/engine_sync_context.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/session/engine_turn_timing.h"
#include "corvane/stt/stt_failover.h"
#include "corvane/stt/warm_stt_facade.h"

namespace corvane {

using engine_detail::logger;

std::optional<SttFailure> Corvane::Impl::routing_lease_skip_for(SttMode mode) {
  if (!recognition.stt_routing_lease) return std::nullopt;
  return recognition.stt_routing_lease->shed_failure_for(mode);
}

std::shared_ptr<SttClient> Corvane::Impl::make_stt_client() {
  // The outermost object this build returns; every callback it hands out
  // compares it with the engine's current client. A wrapped client's
  // callbacks come from the provider client inside, so comparing with that
  // would drop every one of them as stale.
  auto outermost = std::make_shared<std::atomic<const void*>>(nullptr);
  // Until the build has returned, the client reporting is the one being
  // built.
  auto superseded = [this, outermost] {
    const void* from = outermost->load();
    return from != nullptr && from != recognition.stt_client.get();
  };
  SttClientConfig config;
  config.mode = recognition.stt_mode;
  config.ws_url = recognition.vestrel_ws_url;
  config.auth_token = recognition.vestrel_auth_token;
  // Only the sync-slice client asks for it, once per slice.
  config.pre_inject_payload = [this]() -> std::optional<base::Json> { return build_sync_pre_inject_payload(*this); };
  // Which client a token came from is decided on the loop: a stopped
  // client replaced by the next session's still delivers its trailing
  // words, which belong to the stopped take, not to the new buffer.
  config.on_token = [this, outermost, superseded](const SttToken& token) {
    // Run once, so the token path takes the routed copy rather than a
    // second one of a long turn's texts.
    auto route = [this, outermost, superseded, token]() mutable {
      if (superseded() && commit_side) {
        commit_side->stop_flush.commit_stale_session_token(token, outermost->load());
        return;
      }
      if (token_path) token_path->on_stt_token(std::move(token));
    };
    if (loop.get_executor().running_in_this_thread()) {
      route();
    } else {
      loop_poster()(std::move(route));
    }
  };
  // A stopped session's client must not speak for the live session: its
  // connection state, give-up or provider switch would reach the app, the
  // mode flags or the statistics of a session it does not serve.
  auto current = [superseded](std::string_view what) {
    if (!superseded()) return true;
    logger().debug("Dropping stale STT {} from a superseded session's client (already draining in the background)",
                   what);
    return false;
  };
  config.on_status = [this, current](const SttStatus& status) {
    if (current("status")) on_stt_status(status);
  };
  config.on_terminal_failure = [this, current](const SttFailure& failure) {
    if (current("terminal_failure")) on_stt_terminal_failure(failure);
  };
  config.on_failover = [this, current](SttMode from_mode, SttMode to_mode, const SttFailure& failure) {
    if (current("failover")) on_stt_failover(from_mode, to_mode, failure);
  };
  // The session being started already has its tracker installed; a
  // stopped session's trailing pause report stamps its own turn.
  const std::shared_ptr<TurnTimingTracker> tracker = turn_timings.for_session();
  const auto build = [&](const SttClientClass& cls, SttMode mode) {
    SttClientConfig own = config;
    own.mode = mode;
    std::shared_ptr<SttClient> client = cls.make(own);
    bind_turn_timing_listeners(*client, tracker);
    // Before the construction's registry exists the client is configured
    // once the registry is there.
    if (text.command_processor) configure_stt_client(*this, *client);
    return client;
  };

  std::shared_ptr<SttClient> client = build(*recognition.stt_cls, recognition.stt_mode);
  if (recognition.warm_stt_pool) {
    auto warm = std::dynamic_pointer_cast<WarmSegmentClient>(client);
    if (warm && warm->supports_warm_segments()) {
      // The socket may outlive this press and serve the next one.
      warm->request_warm_segments();
      client = std::make_shared<SttSegmentFacade>(std::move(warm), *recognition.warm_stt_pool);
    }
  }
  client = with_failover(std::move(client), build, config.on_failover);
  outermost->store(client.get());
  return client;
}

// The fallback is never put behind a facade: a press that fails over must
// not leave a second provider's socket in the pool.
std::shared_ptr<SttClient> Corvane::Impl::with_failover(std::shared_ptr<SttClient> primary,
                                                        const ProviderBuild& build,
                                                        const FailoverListener& on_failover) {
  const std::optional<SttMode> fallback_mode = resolve_failover_mode(recognition.stt_mode);
  if (!fallback_mode) return primary;
  const auto fallback_cls = recognition.stt_clients->classes.find(*fallback_mode);
  auto streaming_primary = std::dynamic_pointer_cast<StreamingSttClient>(primary);
  std::shared_ptr<StreamingSttClient> fallback;
  if (fallback_cls != recognition.stt_clients->classes.end() && streaming_primary) {
    fallback = std::dynamic_pointer_cast<StreamingSttClient>(build(fallback_cls->second, *fallback_mode));
  }
  if (!fallback) {
    logger().debug("STT provider failover unavailable for {}: no streaming client on both sides",
                   wire_value(recognition.stt_mode));
    return primary;
  }
  FailoverSttClientOptions options;
  options.primary_mode = recognition.stt_mode;
  options.fallback_mode = *fallback_mode;
  options.on_failover = on_failover;
  options.skip_primary = routing_lease_skip_for(recognition.stt_mode);
  return std::make_shared<FailoverSttClient>(std::move(streaming_primary), std::move(fallback), std::move(options));
}

}  // namespace corvane
