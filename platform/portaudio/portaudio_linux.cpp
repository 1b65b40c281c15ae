#include "platform/portaudio/portaudio.h"

#include <portaudio.h>

#include <utility>

namespace platform::portaudio {

namespace {

void check(PaError error) {
  if (error < 0) throw PortAudioError(Pa_GetErrorText(error), error);
}

class PaInputStream final : public InputStream {
 public:
  PaInputStream(const InputStreamParameters& parameters, InputCallback callback)
      : callback_(std::move(callback)), channels_(parameters.channel_count) {
    PaStreamParameters input{};
    input.device = parameters.device;
    input.channelCount = parameters.channel_count;
    input.sampleFormat = paInt16;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(parameters.device);
    if (info == nullptr) throw PortAudioError("Invalid device", paInvalidDevice);
    if (parameters.latency_s) {
      input.suggestedLatency = *parameters.latency_s;
    } else {
      input.suggestedLatency = parameters.high_latency ? info->defaultHighInputLatency : info->defaultLowInputLatency;
    }
    // WASAPI settings only mean something on Windows; this build has no WASAPI.
    const PaStreamFlags flags = parameters.dither_off ? paDitherOff : paNoFlag;
    check(Pa_OpenStream(&stream_, &input, nullptr, parameters.sample_rate, parameters.frames_per_buffer, flags,
                        &PaInputStream::on_audio, this));
  }
  ~PaInputStream() override {
    if (stream_ != nullptr) Pa_CloseStream(stream_);
  }
  PaInputStream(const PaInputStream&) = delete;
  PaInputStream& operator=(const PaInputStream&) = delete;

  void start() override { check(Pa_StartStream(stream_)); }
  void stop() override { check(Pa_StopStream(stream_)); }
  void abort() override { check(Pa_AbortStream(stream_)); }
  bool is_active() const override { return Pa_IsStreamActive(stream_) == 1; }

 private:
  static int on_audio(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags status, void* self) {
    static_assert(STATUS_INPUT_UNDERFLOW == paInputUnderflow && STATUS_INPUT_OVERFLOW == paInputOverflow &&
                  STATUS_OUTPUT_UNDERFLOW == paOutputUnderflow && STATUS_OUTPUT_OVERFLOW == paOutputOverflow &&
                  STATUS_PRIMING_OUTPUT == paPrimingOutput);
    auto* stream = static_cast<PaInputStream*>(self);
    if (input != nullptr && stream->callback_) {
      const auto* samples = static_cast<const std::int16_t*>(input);
      stream->callback_(std::span<const std::int16_t>(samples, frames * static_cast<unsigned long>(stream->channels_)),
                        frames, status);
    }
    return paContinue;
  }

  InputCallback callback_;
  int channels_;
  PaStream* stream_ = nullptr;
};

class LinuxPortAudio final : public PortAudio {
 public:
  // Balances every initialise; a destructor has no caller to hand an error to.
  ~LinuxPortAudio() override {
    for (; initialised_ > 0; --initialised_) Pa_Terminate();
  }

  void initialize() override {
    check(Pa_Initialize());
    ++initialised_;
  }
  void terminate() override {
    if (initialised_ == 0) return;
    --initialised_;
    check(Pa_Terminate());
  }

  int device_count() const override {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    check(count);
    return count;
  }
  DeviceInfo device_info(int index) const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr) throw PortAudioError("Invalid device", paInvalidDevice);
    return DeviceInfo{info->name ? info->name : "", info->hostApi, info->maxInputChannels, info->defaultSampleRate};
  }
  int host_api_count() const override {
    const PaHostApiIndex count = Pa_GetHostApiCount();
    check(count);
    return count;
  }
  HostApiInfo host_api_info(int index) const override {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(index);
    if (info == nullptr) throw PortAudioError("Invalid host API", paInvalidHostApi);
    return HostApiInfo{info->name ? info->name : "", info->defaultInputDevice};
  }
  int default_input_device() const override {
    const PaDeviceIndex index = Pa_GetDefaultInputDevice();
    return index < 0 ? NO_DEVICE : index;
  }

  std::unique_ptr<InputStream> open_input_stream(const InputStreamParameters& parameters,
                                                 InputCallback callback) override {
    return std::make_unique<PaInputStream>(parameters, std::move(callback));
  }

 private:
  int initialised_ = 0;
};

}  // namespace

std::unique_ptr<PortAudio> make_portaudio() { return std::make_unique<LinuxPortAudio>(); }

}  // namespace platform::portaudio
