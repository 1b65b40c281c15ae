#pragma once
// The PortAudio calls the engine's device catalogue and microphone open use,
// behind one interface so that tests script the device set, its host APIs
// and the open errors. Devices and host APIs are plain records; indices are
// valid only until the next initialise, which may renumber them.
//
// Every failing call throws PortAudioError, whose text ends in
// "[PaErrorCode n]" so that callers can tell errors apart by their text
// alone, whichever implementation raised them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::portaudio {

inline constexpr int NO_DEVICE = -1;

// PortAudio's own error codes the engine tells apart.
inline constexpr int PA_UNANTICIPATED_HOST_ERROR = -9999;
inline constexpr int PA_INVALID_DEVICE = -9996;
inline constexpr int PA_INVALID_SAMPLE_RATE = -9997;
inline constexpr int PA_DEVICE_UNAVAILABLE = -9985;
inline constexpr int PA_NOT_INITIALIZED = -10000;

struct DeviceInfo {
  std::string name;
  int host_api = 0;  // index into the host-API list
  int max_input_channels = 0;
  double default_sample_rate = 0.0;

  bool operator==(const DeviceInfo&) const = default;
};

struct HostApiInfo {
  std::string name;
  int default_input_device = NO_DEVICE;  // device index, or NO_DEVICE

  bool operator==(const HostApiInfo&) const = default;
};

// "<message> [PaErrorCode <code>]".
std::string error_text(std::string_view message, int code);

class PortAudioError : public std::runtime_error {
 public:
  PortAudioError(std::string_view message, int code);
  int code() const { return code_; }
  // The message without its code.
  const std::string& message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

// The WASAPI stream settings as plain data; ignored by hosts without WASAPI.
struct WasapiSettings {
  bool exclusive = false;
  bool auto_convert = false;
  bool thread_priority_pro_audio = false;
  std::optional<int> stream_category;  // the category's Windows value

  bool operator==(const WasapiSettings&) const = default;
};

struct InputStreamParameters {
  int device = NO_DEVICE;
  int channel_count = 1;
  double sample_rate = 0.0;
  unsigned long frames_per_buffer = 0;  // 0: the host chooses
  std::optional<WasapiSettings> wasapi;
  // The suggested input latency in seconds; absent: the device's default
  // high input latency when `high_latency`, else its default low one.
  std::optional<double> latency_s;
  bool high_latency = false;
  bool dither_off = false;  // PortAudio's paDitherOff stream flag
};

// PortAudio's callback status flags (the PaStreamCallbackFlags bits).
using StreamStatus = unsigned long;
inline constexpr StreamStatus STATUS_INPUT_UNDERFLOW = 0x1;
inline constexpr StreamStatus STATUS_INPUT_OVERFLOW = 0x2;
inline constexpr StreamStatus STATUS_OUTPUT_UNDERFLOW = 0x4;
inline constexpr StreamStatus STATUS_OUTPUT_OVERFLOW = 0x8;
inline constexpr StreamStatus STATUS_PRIMING_OUTPUT = 0x10;

// Interleaved 16-bit frames as the host delivered them, with the host's
// status flags for the block, on the host's callback thread.
using InputCallback =
    std::function<void(std::span<const std::int16_t> interleaved, unsigned long frames, StreamStatus status)>;

class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual void start() = 0;
  // Stops once the host has delivered what it holds.
  virtual void stop() = 0;
  // Stops at once, discarding what the host still holds: for a stream that
  // is being thrown away, whose stop may wait for a block that never comes.
  virtual void abort() = 0;
  // Closes the stream; afterwards it may only be destroyed. A stream
  // destroyed without it is closed then, without a word on failure.
  virtual void close() = 0;
  virtual bool is_active() const = 0;
};

class PortAudio {
 public:
  virtual ~PortAudio() = default;

  virtual void initialize() = 0;
  virtual void terminate() = 0;

  virtual int device_count() const = 0;
  virtual DeviceInfo device_info(int index) const = 0;
  virtual int host_api_count() const = 0;
  virtual HostApiInfo host_api_info(int index) const = 0;
  // NO_DEVICE when there is none.
  virtual int default_input_device() const = 0;

  // Opens a callback input stream, stopped. The stream closes when
  // destroyed; it must not outlive this PortAudio's next terminate.
  virtual std::unique_ptr<InputStream> open_input_stream(const InputStreamParameters& parameters,
                                                         InputCallback callback) = 0;
};

// This OS's PortAudio, not yet initialised.
std::unique_ptr<PortAudio> make_portaudio();

}  // namespace platform::portaudio
