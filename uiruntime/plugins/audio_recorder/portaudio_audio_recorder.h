#pragma once
// The recorder over PortAudio's ALSA input devices, the library the speech
// engine lists and opens its microphones with: each device's label is the
// engine's name of it, and its id "alsa:" + that name; the default input
// (the one the engine opens while the user chose none) comes first. PortAudio fixes its
// device list when it initialises, so every listing initialises afresh and
// terminates again; a listing taken while this recorder streams gives the
// stream's list. Permission is always granted (ALSA asks none). The level
// is the peak of the last 100 ms in dBFS, -160 without audio. Audio and
// stream errors reach their handlers on the thread that started the stream.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QObject>

#include "platform/portaudio/portaudio.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"

namespace uiruntime {

class PortAudioAudioRecorder final : public AudioRecorder {
 public:
  static constexpr const char* kIdPrefix = "alsa:";
  static constexpr double kSilenceDbfs = -160.0;

  explicit PortAudioAudioRecorder(std::unique_ptr<platform::portaudio::PortAudio> portaudio);
  ~PortAudioAudioRecorder() override;

  std::vector<AudioInputDevice> list_input_devices() override;
  bool has_permission() override { return true; }
  void start_stream(const RecordConfig& config, AudioStreamHandlers handlers) override;
  double current_amplitude_dbfs() override;
  void stop() override;
  void dispose() override;

  // The factory the host registers: one recorder, over this OS's PortAudio,
  // per service that asks.
  static AudioRecorderFactory factory();

 private:
  struct Input {
    int index = platform::portaudio::NO_DEVICE;
    AudioInputDevice device;
  };
  // The ALSA inputs of the initialised PortAudio, in its order but the
  // default input first.
  std::vector<Input> alsa_inputs() const;

  // The last 100 ms of samples, written on the audio thread.
  struct Window {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::size_t next = 0;
    std::size_t filled = 0;
  };

  std::unique_ptr<platform::portaudio::PortAudio> portaudio_;
  std::unique_ptr<platform::portaudio::InputStream> stream_;
  std::shared_ptr<Window> window_;
  // Delivery onto the starting thread; replaced at each start so that audio
  // of an ended stream is never delivered.
  std::unique_ptr<QObject> delivery_;
  bool disposed_ = false;
};

}  // namespace uiruntime
