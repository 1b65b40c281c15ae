#include "platform/portaudio/portaudio.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace platform::portaudio {

namespace {

void check(PaError error) {
  if (error < 0) throw PortAudioError(Pa_GetErrorText(error), error);
}

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void dropJackMessage(const char*) {}

// ALSA and JACK write their own probing to standard error as PortAudio
// lists the hosts and devices ("ALSA lib confmisc.c:...: cannot find card
// '0'", "Cannot connect to server socket", a JACK destructor's note), some
// two dozen lines at each start on a machine without those cards or a JACK
// server, none of which is a failure of ours. Their handlers are quieted
// once, before the first start; a device that really fails still says so
// through PortAudio's error of the call that failed. JACK comes in with
// PortAudio's JACK host and is reached through it, not linked here.
void quietSoundLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(&dropAlsaMessage);
    using SetJackHandler = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
      if (void* found = ::dlsym(RTLD_DEFAULT, name)) reinterpret_cast<SetJackHandler>(found)(&dropJackMessage);
    }
  });
}

// Whether the sound configuration names a "default" or a "dmix" device.
// PortAudio's ALSA host (19.6) ends the process on a failed assertion while
// it lists the devices of a configuration that names neither (one that
// names no device at all among them): its count of the other devices it
// could open must stay below the count of all names.
bool alsaNamesADefaultDevice() {
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0 || top == nullptr) return false;
  bool named = false;
  snd_config_t* pcm = nullptr;
  if (snd_config_search(top, "pcm", &pcm) >= 0) {
    snd_config_iterator_t at;
    snd_config_iterator_t next;
    snd_config_for_each(at, next, pcm) {
      const char* id = nullptr;
      if (snd_config_get_id(snd_config_iterator_entry(at), &id) < 0 || id == nullptr) continue;
      named = named || std::strcmp(id, "default") == 0 || std::strcmp(id, "dmix") == 0;
    }
  }
  snd_config_unref(top);
  return named;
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
  void close() override {
    if (stream_ != nullptr) check(Pa_CloseStream(std::exchange(stream_, nullptr)));
  }
  bool is_active() const override { return stream_ != nullptr && Pa_IsStreamActive(stream_) == 1; }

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
    quietSoundLibraries();
    // Refused as PortAudio's own start would be: a machine whose sound
    // configuration names no device has no microphone, and goes on.
    if (!alsaNamesADefaultDevice()) {
      throw PortAudioError("The sound configuration names no default device", paDeviceUnavailable);
    }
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
