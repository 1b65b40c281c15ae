#pragma once
// One open candidate of a capture start opened along its capture-rate
// ladder: each rate tried at most twice, each opened stream validated live
// unless told not to, every attempt recorded. A zero-callback cold open and
// PortAudio's transient WDM-KS pin error get one retry at the same rate
// after a 30 ms settle; a handheld's own candidate (the skinny ladder) gives
// up the whole candidate on a WASAPI host error, so the start reaches the
// handheld's next candidate quickly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/audio/capture_chain.h"
#include "corvane/audio/mic_open.h"
#include "corvane/audio/stream_validation.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

inline constexpr double WDM_SETTLE_SECONDS = 0.03;
// Attempt records keep this much of an error text; the log line keeps it all.
inline constexpr std::size_t ATTEMPT_ERROR_MAX_CHARS = 240;

struct RateStep {
  std::int64_t rate_hz = 0;
  bool auto_convert = false;
  bool operator==(const RateStep&) const = default;
};

struct RateLadderInputs {
  bool is_windows = false;
  std::optional<int> host_api_index;
  std::string host_api_name;
  bool use_exclusive = false;
  bool skinny_wasapi = false;
  std::int64_t audio_capture_rate = 16000;  // the setting; 0 = automatic
  std::int64_t capture_rate = 16000;        // as resolved for the device
  std::optional<int> device_default_rate;
};

// The rates to try in order, none twice. A WASAPI shared open asks the host
// to convert formats (auto-convert) at every rate of its ladder.
std::vector<RateStep> build_capture_rate_ladder(const RateLadderInputs& inputs);
// "[(48000, True), (16000, True)]".
std::string render_rate_ladder(const std::vector<RateStep>& ladder);

// What an open attempt asks of the capture. The capture keeps what these
// calls set (channels, rate, resampling, the auto-convert flag, the last
// validation failure) as the state of the stream that opens.
class OpenAttemptHost {
 public:
  virtual ~OpenAttemptHost() = default;
  virtual bool is_windows() const = 0;
  virtual bool use_exclusive() const = 0;
  virtual std::int64_t audio_capture_rate() const = 0;
  virtual std::optional<std::string> windows_endpoint_id() const = 0;

  // Resolves and keeps the channel count for the device.
  virtual int resolve_capture_channels(std::optional<int> device) = 0;
  virtual std::int64_t resolve_capture_rate(std::optional<int> device) = 0;
  virtual std::optional<int> device_default_rate(std::optional<int> device) = 0;
  virtual std::optional<int> host_api_index_for_device(std::optional<int> device) = 0;
  virtual std::string host_api_name_for_device(std::optional<int> device) = 0;
  // The capture rate, its resampling and the auto-convert flag of this step.
  virtual void prepare_rate(std::int64_t rate_hz, bool auto_convert) = 0;
  virtual std::optional<platform::portaudio::WasapiSettings> build_extra_settings(bool auto_convert,
                                                                                  std::optional<int> device) = 0;
  // A new handler (buffering into `validation` when given) and the stream
  // opened with it, not started. PortAudio's errors reach the caller.
  virtual CaptureStream open_stream(std::optional<int> device, std::shared_ptr<LiveValidationState> validation,
                                    const std::optional<platform::portaudio::WasapiSettings>& extra_settings) = 0;
  // Live validation of the started stream; the capture keeps the failure.
  virtual LiveValidationResult validate(LiveValidationState& state, std::optional<int> device,
                                        bool allow_low_cv_pass) = 0;
  // The monotonic clock and the settle wait.
  virtual ValidationClock& clock() = 0;
};

struct OpenAttemptOptions {
  bool skinny_wasapi = false;
  bool allow_low_cv_pass = false;
  bool skip_live_validation = false;  // a known-good reopen
};

// The started stream of the first rate that opens and passes; none when
// every rate failed validation only. Throws the last open error when a rate
// failed with one and no later rate succeeded (at once for the skinny
// ladder's WASAPI host errors). Every attempt is appended to `attempts`;
// only the returned stream stays open.
std::optional<CaptureStream> try_open(OpenAttemptHost& host, std::optional<int> target,
                                      const OpenAttemptOptions& options, const std::string& attempt_id,
                                      std::vector<MicOpenAttempt>& attempts);

}  // namespace corvane::audio
