/*
 * Turns capture settings and device facts into the values for one PortAudio input stream, then
 * opens it. Rate, channel count and WASAPI settings are worked out by separate functions whose
 * results fit fields of the open request; the rate also decides the resampling. The open step
 * derives block size and latency itself from the request's rate and latency text. The functions
 * share nothing but the logger, and earlier resampling factors come in as an argument.
 */
#include "corvane/audio/stream_setup.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/config.h"
#include "corvane/audio/device_catalog.h"

namespace corvane::audio {

namespace pa = platform::portaudio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.stream_setup");
  return log;
}

std::string device_text(std::optional<int> device) { return device ? std::to_string(*device) : "None"; }

}  // namespace

// Doubles keep the fraction until the cast drops it: 512 x 44100 / 16000 is 1411.2, so 1411
// frames, a hair under 32 ms.
unsigned long capture_block_frames(std::int64_t capture_rate) {
  return static_cast<unsigned long>(static_cast<double>(VAD_CHUNK_SAMPLES) * static_cast<double>(capture_rate) /
                                    static_cast<double>(SAMPLE_RATE));
}

std::int64_t resolve_capture_rate(const CaptureRateInputs& inputs) {
  const std::optional<int> native = inputs.device_default_rate;
  // Exclusive mode without a chosen device skips this branch and follows the shared rule. With a
  // setting of 16000 and a native 48000, exclusive gives 48000 and shared gives 16000.
  if (inputs.use_exclusive && inputs.device) {
    // The setting is not tried here: even when it is 48000, an unreadable native rate gives 16
    // kHz.
    if (!native) {
      logger().warning("Could not query native sample rate for device {} — falling back to 16 kHz", *inputs.device);
      return SAMPLE_RATE;
    }
    if (inputs.audio_capture_rate != 0 && inputs.audio_capture_rate != *native) {
      logger().info("WASAPI exclusive: capture rate {} Hz → device native {} Hz", inputs.audio_capture_rate, *native);
    }
    return *native;
  }
  if (inputs.audio_capture_rate == 0) {
    if (!native) return SAMPLE_RATE;
    logger().info("AUDIO_CAPTURE_RATE=0 (auto): using device default {} Hz", *native);
    return *native;
  }
  return inputs.audio_capture_rate;
}

ResamplingSetup setup_resampling(std::int64_t capture_rate, const ResamplingSetup& previous) {
  ResamplingSetup setup;
  setup.capture_rate = capture_rate;
  if (capture_rate == SAMPLE_RATE) {
    // The factors carried over do not describe this rate; needs_resample stays false and is the
    // field to test before using them.
    setup.factors = previous.factors;
    return setup;
  }
  setup.needs_resample = true;
  setup.factors = compute_resample_factors(capture_rate, SAMPLE_RATE);
  logger().info("Resampling configured: {} Hz → {} Hz (poly up={} down={})", capture_rate, SAMPLE_RATE,
                setup.factors.up, setup.factors.down);
  return setup;
}

int resolve_capture_channels(const pa::PortAudio& portaudio, std::optional<int> device,
                             const std::string& fallback_name, const std::function<Capabilities()>& capabilities) {
  if (!device) return static_cast<int>(CHANNELS);
  try {
    const pa::DeviceInfo info = portaudio.device_info(*device);
    const int max_channels = info.max_input_channels;
    const std::string name = !info.name.empty() ? info.name : fallback_name;
    // The capabilities reader runs inside the try, so a standard exception from it gives mono just
    // as a failed device lookup does. An empty function counts as unknown capabilities.
    if (should_open_stereo_mix(name, max_channels, capabilities ? capabilities() : std::nullopt)) {
      logger().info("Device {} ({}) has {} input channels — opening stereo, will mix to mono", *device, name,
                    max_channels);
      return 2;
    }
    if (max_channels >= 2) {
      logger().info("Device {} ({}) reports {} channels — opening mono so WASAPI downmixes", *device, name,
                    max_channels);
    }
  } catch (const std::exception&) {
    // An unreadable device opens mono.
  }
  return static_cast<int>(CHANNELS);
}

std::optional<pa::WasapiSettings> build_extra_settings(const AudioHost& host, const pa::PortAudio& portaudio,
                                                       std::optional<int> host_api_index, bool use_exclusive,
                                                       bool auto_convert) {
  // Tested first, so no host API lookup, and none of its errors, occurs off Windows or without an
  // index.
  if (!host.is_windows || !host_api_index) return std::nullopt;
  if (lower_text(portaudio.host_api_info(*host_api_index).name).find("wasapi") == std::string::npos) {
    return std::nullopt;
  }
  pa::WasapiSettings settings;
  settings.exclusive = use_exclusive;
  // Exclusive wins when both are requested: the result is exclusive=true, auto_convert=false.
  settings.auto_convert = auto_convert && !use_exclusive;
  logger().info("WASAPI extra_settings: exclusive={} auto_convert={}", base::bool_text(settings.exclusive),
                base::bool_text(settings.auto_convert));
  return settings;
}

std::string StreamLatency::text() const { return seconds ? base::real_text(*seconds) : keyword; }

StreamLatency parse_stream_latency(const std::string& setting) {
  StreamLatency latency;
  double value = 0.0;
  const char* first = setting.data();
  const char* last = first + setting.size();
  // from_chars ignores the locale and accepts no leading blank or plus sign. The later end test
  // demands that the whole text be a number: "0.05" gives 0.05 s, while "0.1s" stops at the s and
  // is kept as a keyword.
  const auto [end, error] = std::from_chars(first, last, value);
  // Too large a number (out of range) is no more finite than "inf".
  const bool number = error == std::errc() || error == std::errc::result_out_of_range;
  if (!setting.empty() && number && end == last) {
    if (error == std::errc() && std::isfinite(value)) {
      latency.seconds = value;
      return latency;
    }
    logger().warning("AUDIO_LATENCY={} is not a finite number; using the default {}", base::repr_text(setting),
                     DEFAULT_STREAM_LATENCY);
    latency.keyword = DEFAULT_STREAM_LATENCY;
    return latency;
  }
  latency.keyword = setting;
  return latency;
}

std::unique_ptr<pa::InputStream> open_capture_stream(pa::PortAudio& portaudio, const CaptureStreamRequest& request,
                                                    StreamBlockCallback callback) {
  const unsigned long block = capture_block_frames(request.capture_rate);
  const StreamLatency latency = parse_stream_latency(request.latency);
  logger().info(
      "Opening InputStream: rate={} channels={} blocksize={} latency={} device={} dither_off={} extra_settings={}",
      request.capture_rate, request.channels, block, latency.text(), device_text(request.device),
      base::bool_text(request.dither_off), request.wasapi ? "WasapiSettings" : "None");
  pa::InputStreamParameters parameters;
  // The log line above shows None for an absent device; the default's index is looked up only now.
  parameters.device = request.device ? *request.device : portaudio.default_input_device();
  parameters.channel_count = request.channels;
  parameters.sample_rate = static_cast<double>(request.capture_rate);
  parameters.frames_per_buffer = block;
  parameters.wasapi = request.wasapi;
  // A keyword other than "high" asks for the low latency, the default.
  parameters.latency_s = latency.seconds;
  // The comparison is exact, so "HIGH" asks for low latency. A number of seconds leaves this flag
  // false.
  parameters.high_latency = !latency.seconds && latency.keyword == "high";
  parameters.dither_off = request.dither_off;
  return portaudio.open_input_stream(parameters, std::move(callback));
}

}  // namespace corvane::audio
