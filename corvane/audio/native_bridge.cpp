#include "corvane/audio/native_bridge.h"

#include <exception>
#include <utility>

#include "base/log.h"
#include "corvane/audio/config.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/endpoint_capabilities.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/audio/mic_open.h"
#include "corvane/config/config.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

namespace ca = platform::core_audio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.native_bridge");
  return log;
}

std::string trimmed(const std::optional<std::string>& text) { return std::string(strip_whitespace(text.value_or(""))); }

std::int64_t ms_since(NativeBridgeHost& host, double since) {
  return static_cast<std::int64_t>((host.monotonic_s() - since) * 1000.0);
}

std::optional<std::int64_t> index_of(std::optional<int> device) {
  return device ? std::optional<std::int64_t>(*device) : std::nullopt;
}

// The name a selection goes by: the stored one, else PortAudio's.
std::string selection_name(NativeBridgeHost& host, const NativeSelection& selection) {
  if (selection.device_name && !selection.device_name->empty()) return *selection.device_name;
  return host.device_display_name(selection.device_index);
}

// A label names the selected microphone: by canonical name, or, for a
// handheld, within its product family. The family rule passes any label for
// a name that is no handheld's, which would take the first endpoint listed,
// another microphone.
bool label_names_selection(const std::string& name, const std::string& wanted_key, const std::string& label) {
  if (canonical_mic_name(label) == wanted_key) return true;
  return is_handheld_mic_name(name) && handheld_family_matches(name, label);
}

std::unique_ptr<NativeWasapiCapture> make_native_capture(NativeBridgeHost& host, const std::string& endpoint,
                                                         const Capabilities& capabilities) {
  NativeWasapiCapture::Options options = host.native_options();
  options.on_frames = NativeFrameSink::callback_of(host.frame_sink());
  options.preferred_rate_hz = static_cast<int>(SAMPLE_RATE);
  options.on_pump_error = host.pump_error_callback();
  options.stream_category = host.stream_category_for(capabilities);
  options.capabilities = capabilities;
  return std::make_unique<NativeWasapiCapture>(endpoint, std::move(options));
}

}  // namespace

NativeFrameSink::NativeFrameSink(CaptureCallbackSetup setup) : setup_(std::move(setup)) { setup_.channels = 1; }

void NativeFrameSink::on_frames(std::vector<std::int16_t> block, int rate_hz) {
  if (!callback_ || callback_->capture_rate() != rate_hz) {
    CaptureCallbackSetup setup = setup_;
    setup.capture_rate = rate_hz;
    callback_ = std::make_unique<CaptureCallback>(std::move(setup));
  }
  callback_->on_block(block);
}

void NativeFrameSink::flush_tail() {
  if (callback_) {
    callback_->flush_tail();
  } else {
    setup_.conditioner->flush_capture_tail(setup_.sink);
  }
}

NativeWasapiCapture::FrameCallback NativeFrameSink::callback_of(std::shared_ptr<NativeFrameSink> sink) {
  return [sink = std::move(sink)](std::vector<std::int16_t> block, int rate_hz) {
    sink->on_frames(std::move(block), rate_hz);
  };
}

bool is_system_default_selection(const NativeSelection& selection) {
  return !selection.device_index && (!selection.device_name || selection.device_name->empty());
}

std::string default_capture_endpoint_id(const AudioHost& host) {
  if (!host.is_windows || !host.com) return {};
  try {
    ca::ComPtr<ca::IMMDeviceEnumerator> enumerator;
    ca::Hresult hr = host.com->create_device_enumerator(enumerator.put());
    if (!ca::is_success(hr) || !enumerator) throw ca::ComError("CoCreateInstance(MMDeviceEnumerator)", hr);
    ca::ComPtr<ca::IMMDevice> device;
    hr = enumerator->GetDefaultAudioEndpoint(ca::EDATAFLOW_CAPTURE, ca::EROLE_MULTIMEDIA, device.put());
    if (!ca::is_success(hr) || !device) throw ca::ComError("GetDefaultAudioEndpoint", hr);
    void* raw = nullptr;
    hr = device->GetId(&raw);
    if (!ca::is_success(hr)) throw ca::ComError("IMMDevice.GetId", hr);
    if (raw == nullptr) return {};
    std::string id;
    try {
      id = ca::from_wide(static_cast<const char16_t*>(raw));
    } catch (...) {
      host.com->co_task_mem_free(raw);
      throw;
    }
    host.com->co_task_mem_free(raw);
    return std::string(strip_whitespace(id));
  } catch (const std::exception& e) {
    logger().debug("Default capture endpoint lookup failed: {}", e.what());
    return {};
  }
}

std::string resolve_handheld_windows_endpoint(NativeBridgeHost& host) {
  const NativeSelection selection = host.selection();
  if (is_system_default_selection(selection)) {
    std::string fallback = default_capture_endpoint_id(host.audio_host());
    if (!fallback.empty()) return fallback;
  }
  for (const auto& stored : {selection.windows_endpoint_id, selection.sticky_native_endpoint_id,
                             selection.sticky_open_endpoint_id, selection.warm_endpoint_id}) {
    std::string id = trimmed(stored);
    if (!id.empty()) return id;
  }
  const std::string name = selection_name(host, selection);
  if (name.empty()) return {};
  const std::string wanted = canonical_mic_name(name);
  for (const LocalEndpointEntry& entry : host.local_windows_devices()) {
    const std::string id(strip_whitespace(entry.id));
    if (id.empty()) continue;
    if (entry.match_key == wanted || label_names_selection(name, wanted, entry.name)) return id;
  }
  for (const DeviceCatalogEntry& device : host.list_audio_devices()) {
    const std::string endpoint(strip_whitespace(device.windows_endpoint_id.value_or("")));
    if (endpoint.empty()) continue;
    if (canonical_mic_name(device.name) == wanted) return endpoint;
    if (lower_text(device.hostapi).find("wasapi") != std::string::npos &&
        label_names_selection(name, wanted, device.name)) {
      return endpoint;
    }
  }
  return {};
}

bool prewarm(NativeBridgeHost& host) {
  const WarmHold& hold = host.warm_hold();
  if (host.is_running() || hold.held) {
    logger().info("mic_prewarm skipped reason={}", host.is_running() ? "running" : "already_warm");
    return true;
  }
  if (!host.audio_host().is_windows) return false;
  const NativeSelection selection = host.selection();
  const std::string name = selection_name(host, selection);
  const std::string endpoint = resolve_handheld_windows_endpoint(host);
  if (endpoint.empty()) {
    logger().info("mic_prewarm skipped reason=no_endpoint device={}", name);
    return false;
  }
  const Capabilities capabilities = host.endpoint_capabilities(endpoint);
  if (!should_use_native_wasapi(name, capabilities)) {
    logger().info("mic_prewarm skipped reason=not_native_candidate device={} {}", name, describe(capabilities));
    return false;
  }
  const double started = host.monotonic_s();
  try {
    if (host.handles().portaudio.stream) host.release_warm_hold();
    std::unique_ptr<NativeWasapiCapture> capture = make_native_capture(host, endpoint, capabilities);
    capture->open();
    const int rate = capture->mix_rate();
    const int channels = capture->channels();
    host.set_stream_format(rate, channels);
    host.handles().native = std::move(capture);
    host.set_windows_endpoint_id(endpoint);
    host.set_sticky_native_endpoint_id(endpoint);
    host.set_skip_portaudio_wasapi_endpoint_id(std::nullopt);
    WarmHold& held = host.warm_hold();
    held.held = true;
    held.backend = std::string(WARM_BACKEND_NATIVE);
    held.device_index = selection.device_index;
    held.rate = rate;
    held.channels = channels;
    held.endpoint_id = endpoint;
    held.device_name = selection.device_name && !selection.device_name->empty() ? *selection.device_name : name;
    held.extra_settings_key = std::string(NATIVE_EXTRA_SETTINGS_KEY);
    logger().info("mic_prewarm ok backend=native_wasapi device={} endpoint={} elapsed_ms={}", held.device_name,
                  endpoint_log_id(endpoint), ms_since(host, started));
    return true;
  } catch (const std::exception& e) {
    logger().warning("mic_prewarm failed endpoint={} err={}", endpoint_log_id(endpoint), e.what());
    host.release_warm_hold();
    return false;
  }
}

bool try_warm_resume_native(NativeBridgeHost& host) {
  WarmHold& hold = host.warm_hold();
  CaptureHandles& handles = host.handles();
  if (!handles.native) {
    hold.held = false;
    return false;
  }
  NativeSelection selection = host.selection();
  if (is_system_default_selection(selection)) {
    // A Windows default that moved since the hold shows as a mismatch.
    const std::string current = default_capture_endpoint_id(host.audio_host());
    if (!current.empty()) {
      host.set_windows_endpoint_id(current);
      selection.windows_endpoint_id = current;
    }
  }
  const std::string held_id = hold.endpoint_id.value_or("");
  const std::string requested = selection.windows_endpoint_id.value_or("");
  if (!held_id.empty() && !requested.empty() && held_id != requested) {
    logger().info("Native warm hold endpoint mismatch (held={} req={}) — cold open", endpoint_log_id(held_id),
                  endpoint_log_id(requested));
    host.release_warm_hold();
    return false;
  }
  const std::string attempt_id = host.new_attempt_id();
  const double started = host.monotonic_s();
  try {
    const std::int64_t rate = hold.rate != 0 ? hold.rate : handles.native->mix_rate();
    host.set_stream_format(rate, hold.channels != 0 ? hold.channels : 1);
    handles.native->start();
    host.register_native_idle_pump();
    hold.held = false;
    const std::int64_t elapsed = ms_since(host, started);
    MicOpenSummary summary;
    summary.attempt_id = attempt_id;
    summary.chosen_host = std::string(NATIVE_HOST_LABEL);
    summary.chosen_device_index = index_of(selection.device_index);
    summary.total_ms = elapsed;
    summary.warm_resume = true;
    logger().info("{}", summary_log_text(summary));
    host.record_opened_device();
    host.set_sticky_native_endpoint_id(selection.windows_endpoint_id);
    logger().info("mic_opened warm_resume=true backend=native_wasapi device={} capture_rate={} request_to_open_ms={}",
                  selection.device_name.value_or(""), rate, elapsed);
    return true;
  } catch (const std::exception& e) {
    logger().warning("Native warm mic resume failed — falling back to cold open: {}", e.what());
    host.release_warm_hold();
    return false;
  }
}

bool try_native_wasapi_open(NativeBridgeHost& host, const std::string& attempt_id, double open_started) {
  if (!host.audio_host().is_windows) return false;
  const NativeSelection selection = host.selection();
  const std::string name = selection_name(host, selection);
  const std::string endpoint = resolve_handheld_windows_endpoint(host);
  if (endpoint.empty()) {
    logger().info("native_wasapi_skipped reason=no_endpoint device={}", name);
    return false;
  }
  const Capabilities capabilities = host.endpoint_capabilities(endpoint);
  if (!should_use_native_wasapi(name, capabilities)) return false;
  if (!selection.windows_endpoint_id || selection.windows_endpoint_id->empty() ||
      is_system_default_selection(selection)) {
    host.set_windows_endpoint_id(endpoint);
  }
  const double started = host.monotonic_s();
  std::unique_ptr<NativeWasapiCapture> capture;
  std::int64_t rate = host.effective_capture_rate();
  try {
    if (host.handles().portaudio.stream) host.release_warm_hold();
    capture = make_native_capture(host, endpoint, capabilities);
    capture->open();
    rate = capture->mix_rate();
    // Before the start, which already pumps its first packets through the
    // frame sink.
    host.set_stream_format(rate, capture->channels());
    capture->start();
    host.handles().native = std::move(capture);
    host.register_native_idle_pump();
    host.set_sticky_native_endpoint_id(endpoint);
    host.set_skip_portaudio_wasapi_endpoint_id(std::nullopt);
    const std::int64_t request_to_open = ms_since(host, open_started);
    MicOpenAttempt attempt{attempt_id, index_of(selection.device_index), std::string(NATIVE_HOST_LABEL), endpoint,
                           rate,       AttemptResult::ok,                std::nullopt,                    ms_since(host, started)};
    MicOpenSummary summary;
    summary.attempt_id = attempt_id;
    summary.chosen_host = std::string(NATIVE_HOST_LABEL);
    summary.chosen_device_index = index_of(selection.device_index);
    summary.attempts = {attempt};
    summary.total_ms = request_to_open;
    logger().info("{}", summary_log_text(summary));
    host.record_opened_device();
    logger().info("mic_opened backend=native_wasapi device={} capture_rate={} request_to_open_ms={}",
                  selection.device_name.value_or(""), rate, request_to_open);
    return true;
  } catch (const std::exception& e) {
    const std::string error = e.what();
    logger().warning("native_wasapi_failed endpoint={} err={}", endpoint_log_id(endpoint), error);
    host.clear_native_idle_pump();
    std::unique_ptr<NativeWasapiCapture> failed = capture ? std::move(capture) : std::move(host.handles().native);
    if (failed) {
      try {
        failed->release();
      } catch (const std::exception& release_error) {
        logger().debug("Ignoring native release after failed open: {}", release_error.what());
      }
    }
    const std::int64_t request_to_open = ms_since(host, open_started);
    MicOpenAttempt attempt{attempt_id, index_of(selection.device_index), std::string(NATIVE_HOST_LABEL),
                           endpoint,   rate,                             AttemptResult::fail,
                           error,      ms_since(host, started)};
    MicOpenSummary summary;
    summary.attempt_id = attempt_id;
    summary.attempts = {attempt};
    summary.total_ms = request_to_open;
    logger().info("{}", summary_log_text(summary));
    host.set_skip_portaudio_wasapi_endpoint_id(endpoint);
    return false;
  }
}

}  // namespace corvane::audio
