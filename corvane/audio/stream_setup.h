#pragma once
// How one PortAudio input stream of the capture is set up: capture rate,
// channel count, the resampling to the 16 kHz pipeline, WASAPI settings,
// latency and block size, and the open itself. Each block carries 32 ms, one
// voice-activity chunk after resampling. The capture passes in what it
// knows (its selection, its mode); nothing here keeps state, and nothing
// starts a stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/audio/audio_host.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/resampling.h"
#include "corvane/audio/stream_validation.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

// 512 x rate / 16000, truncated: 1536 at 48 kHz, 1411 at 44.1 kHz.
unsigned long capture_block_frames(std::int64_t capture_rate);

struct CaptureRateInputs {
  std::optional<int> device;               // absent: the system default input
  std::optional<int> device_default_rate;  // the device's own rate, when readable
  bool use_exclusive = false;
  std::int64_t audio_capture_rate = 16000;  // the setting; 0 = the device's own
};
// Exclusive mode follows the device's own rate (a forced rate is the common
// cause of an exclusive stream that opens but delivers silence); shared mode
// takes the setting, or the device's rate when the setting is 0. The system
// default input always follows the shared rule.
std::int64_t resolve_capture_rate(const CaptureRateInputs& inputs);

struct ResamplingSetup {
  std::int64_t capture_rate = 16000;
  bool needs_resample = false;
  ResampleFactors factors = {};  // kept from `previous` at 16 kHz
};
// The resampling for a capture rate, with its info line when one is needed.
ResamplingSetup setup_resampling(std::int64_t capture_rate, const ResamplingSetup& previous = {});

// 2 when the policy routes the device's channels to a stereo mix-down,
// otherwise 1 (also without a device or when its information cannot be
// read). `fallback_name` names the device when PortAudio gives no name;
// `capabilities` reads the selected endpoint's facts, only when needed.
int resolve_capture_channels(const platform::portaudio::PortAudio& pa, std::optional<int> device,
                             const std::string& fallback_name, const std::function<Capabilities()>& capabilities);

// The WASAPI settings for a device whose host API (`host_api_index`, as the
// lookups resolve it) is WASAPI on Windows; auto-convert never together with
// exclusive mode. None elsewhere. PortAudio lookup failures reach the caller.
std::optional<platform::portaudio::WasapiSettings> build_extra_settings(const AudioHost& host,
                                                                        const platform::portaudio::PortAudio& pa,
                                                                        std::optional<int> host_api_index,
                                                                        bool use_exclusive, bool auto_convert);

inline constexpr const char* DEFAULT_STREAM_LATENCY = "low";

// AUDIO_LATENCY: a number of seconds, or a keyword ("low", "high") passed on;
// a number that is not finite gives "low" with a warning.
struct StreamLatency {
  std::optional<double> seconds;
  std::string keyword;
  std::string text() const;
};
StreamLatency parse_stream_latency(const std::string& setting);

struct CaptureStreamRequest {
  std::optional<int> device;  // absent: PortAudio's default input
  std::int64_t capture_rate = 16000;
  int channels = 1;
  std::optional<platform::portaudio::WasapiSettings> wasapi;
  std::string latency = "low";
  bool dither_off = true;
};
// Opens the stream, stopped, with the block size of its rate. PortAudio's
// errors reach the caller unchanged.
std::unique_ptr<platform::portaudio::InputStream> open_capture_stream(platform::portaudio::PortAudio& pa,
                                                                     const CaptureStreamRequest& request,
                                                                     StreamBlockCallback callback);

}  // namespace corvane::audio
