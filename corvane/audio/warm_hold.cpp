/*
 * Decides whether a microphone kept open since the last capture can serve the next one, and
 * restarts or closes it. try_warm_resume passes a native hold to the host, checks a PortAudio hold
 * against the request and then restarts its stream; a mismatch or an exception ends in
 * release_warm_hold, and the caller opens cold. Resume and release share one WarmHold and one
 * CaptureHandles. The held flag tells release whether the stream still has to be stopped, so it
 * must change together with the stream's state.
 */
#include "corvane/audio/warm_hold.h"

#include <exception>
#include <set>
#include <utility>

#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/endpoint_capabilities.h"
#include "corvane/audio/mic_open.h"
#include "corvane/audio/open_policy.h"
#include "corvane/config/config.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.warm_hold");
  return log;
}

std::string index_text(std::optional<int> device) { return device ? std::to_string(*device) : "None"; }

std::string endpoint_text(const std::optional<std::string>& endpoint) {
  return endpoint ? endpoint_log_id(*endpoint) : std::string(base::kNoneText);
}

// An empty id counts as no id, so two unknown endpoints never pass as the same one.
bool non_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string warm_extra_settings_fingerprint(bool use_exclusive, bool auto_convert_used) {
  return "exclusive=" + std::string(base::bool_text(use_exclusive)) +
         ":auto_convert=" + std::string(base::bool_text(auto_convert_used));
}

bool warm_hold_matches_request(const WarmHold& hold, const WarmMatchRequest& request,
                               const DeviceDisplayName& display_name) {
  // Two absent indices are equal as well, so a hold on the system default serves a request for it.
  if (request.requested_device == hold.device_index) return true;
  if (non_empty(hold.endpoint_id) && non_empty(request.windows_endpoint_id) &&
      *hold.endpoint_id == *request.windows_endpoint_id) {
    return true;
  }
  // Reached only when neither index nor endpoint settled it, as with a hold on index 3 and a
  // request for its sibling at index 11. The request's label comes from the lookup first, the
  // hold's from its stored name first.
  std::string requested_label = display_name(request.requested_device);
  if (requested_label.empty()) requested_label = request.device_name.value_or("");
  std::string held_label = hold.device_name;
  if (held_label.empty()) held_label = display_name(hold.device_index);
  // Without this test two missing labels would compare as equal.
  if (requested_label.empty() || held_label.empty()) return false;
  if (canonical_mic_name(requested_label) == canonical_mic_name(held_label)) return true;
  return same_handheld_product_family(requested_label, held_label);
}

void release_warm_hold(WarmHold& hold, CaptureHandles& handles, const std::function<void()>& clear_native_idle_pump) {
  if (clear_native_idle_pump) clear_native_idle_pump();
  if (handles.native) {
    // A throwing release must not keep the PortAudio stream below from being closed; the client is
    // destroyed either way.
    try {
      handles.native->release();
    } catch (const std::exception& e) {
      logger().debug("Ignoring native release during warm-hold release: {}", e.what());
    }
    handles.native.reset();
  }
  if (!handles.portaudio.stream && !hold.held) {
    hold.held = false;
    hold.backend.clear();
    return;
  }
  if (handles.portaudio.stream) {
    // A held stream was stopped when the hold began; a running one stops
    // first.
    if (!hold.held) {
      try {
        handles.portaudio.stream->stop();
      } catch (const std::exception& e) {
        logger().debug("Ignoring stream.stop() during warm-hold release: {}", e.what());
      }
    }
    try {
      handles.portaudio.stream->close();
    } catch (const std::exception& e) {
      logger().debug("Ignoring stream.close() during warm-hold release: {}", e.what());
    }
    handles.portaudio.stream.reset();
  }
  // Dropped only after the stream is closed, because a running stream may still call it.
  handles.portaudio.callback.reset();
  hold = WarmHold{};
}

bool release_warm_hold_if_endpoint_gone(WarmHold& hold, CaptureHandles& handles,
                                        const std::vector<LocalEndpointEntry>& local_windows_devices,
                                        const std::function<void()>& clear_native_idle_pump) {
  if (!hold.held) return false;
  const std::string held_id(strip_whitespace(hold.endpoint_id.value_or("")));
  if (held_id.empty()) return false;
  std::set<std::string> catalogue_ids;
  for (const LocalEndpointEntry& entry : local_windows_devices) {
    if (!entry.id.empty()) catalogue_ids.insert(entry.id);
  }
  // An empty catalogue proves nothing about the device: a hold on A is released against {B}, but
  // kept against {A, B} or {}. Entries with empty ids were left out above and do not count.
  if (catalogue_ids.empty() || catalogue_ids.count(held_id) > 0) return false;
  logger().info("Warm mic hold released — held endpoint gone from local catalog (endpoint={})",
                endpoint_log_id(held_id));
  release_warm_hold(hold, handles, clear_native_idle_pump);
  return true;
}

bool try_warm_resume(WarmResumeHost& host, std::optional<int> requested_device) {
  WarmHold& hold = host.warm_hold();
  if (!hold.held) return false;
  // Has to precede the stream check, which a hold without a PortAudio stream would fail.
  if (hold.backend == WARM_BACKEND_NATIVE) return host.try_warm_resume_native();
  CaptureHandles& handles = host.handles();
  if (!handles.portaudio.stream) return false;
  const WarmMatchRequest request = host.match_request(requested_device);
  if (!warm_hold_matches_request(hold, request, [&](std::optional<int> d) { return host.device_display_name(d); })) {
    logger().info(
        "Warm hold mismatch (requested={} held={} endpoint_req={} endpoint_held={}) — releasing for cold open",
        index_text(requested_device), index_text(hold.device_index), endpoint_text(request.windows_endpoint_id),
        endpoint_text(hold.endpoint_id));
    release_warm_hold(hold, handles, [&] { host.clear_native_idle_pump(); });
    return false;
  }

  const std::string attempt_id = host.new_attempt_id();
  const double started = host.monotonic_s();
  try {
    // Set before start, because the audio callback may run before start returns.
    host.resume_stream_format(hold.rate, hold.channels);
    handles.portaudio.stream->start();
    // Cleared only once start has returned. If a later step throws, release_warm_hold sees a
    // running stream and stops it before closing; if start itself throws, held is still true and
    // the stream is only closed.
    hold.held = false;
    const std::optional<int> opened = hold.device_index;
    std::optional<std::string> opened_endpoint;
    // The first non-empty id wins: the held one, then the request's, then the sticky one.
    for (const std::optional<std::string>& candidate :
         {hold.endpoint_id, request.windows_endpoint_id, host.sticky_open_endpoint_id()}) {
      if (non_empty(candidate)) {
        opened_endpoint = candidate;
        break;
      }
    }
    // The cast cuts off the fraction: 0.0427 s becomes 42 ms.
    const auto elapsed = static_cast<std::int64_t>((host.monotonic_s() - started) * 1000.0);
    MicOpenSummary summary;
    summary.attempt_id = attempt_id;
    summary.chosen_host = host.host_api_name_for_device(opened);
    summary.chosen_device_index = opened ? std::optional<std::int64_t>(*opened) : std::nullopt;
    summary.total_ms = elapsed;
    summary.warm_resume = true;
    summary.user_visible = UserVisible::none;
    logger().info("{}", summary_log_text(summary));
    host.record_warm_open(opened, opened_endpoint);
    logger().info("mic_opened warm_resume=true device={} device_index={} capture_rate={} request_to_open_ms={}",
                  host.device_name(), index_text(opened), hold.rate, elapsed);
    return true;
  } catch (const std::exception&) {
    logger().warning("Warm mic resume failed — falling back to cold open\n{}",
                     base::describe_failure(std::current_exception()));
    release_warm_hold(hold, handles, [&] { host.clear_native_idle_pump(); });
    return false;
  }
}

}  // namespace corvane::audio
