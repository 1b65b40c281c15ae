#pragma once
// Audio recording as the microphone settings use it: the input devices, the
// permission check, one 16-bit PCM stream from a chosen device, and the
// current level in dBFS. Each service that records holds its own recorder
// (AudioRecorderFactory); stop() ends the stream, dispose() the recorder.
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

namespace uiruntime {

struct AudioInputDevice {
  QString id;
  QString label;

  bool operator==(const AudioInputDevice&) const = default;
};

struct RecordConfig {
  QString device_id;
  int sample_rate = 16000;
  int channels = 1;
  int bit_rate = 128000;
  bool auto_gain = false;
  bool echo_cancel = false;
  bool noise_suppress = false;

  bool operator==(const RecordConfig&) const = default;
};

struct AudioStreamHandlers {
  // Little-endian signed 16-bit samples, channels interleaved.
  std::function<void(const QByteArray& pcm)> on_data;
  std::function<void(const QString& error)> on_error;
};

class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;

  virtual std::vector<AudioInputDevice> list_input_devices() = 0;
  virtual bool has_permission() = 0;
  // Throws PluginError when the stream cannot be started; errors after the
  // start reach on_error. A running stream is stopped first.
  virtual void start_stream(const RecordConfig& config, AudioStreamHandlers handlers) = 0;
  // The level of the most recent audio; -160 dBFS when nothing is recorded.
  virtual double current_amplitude_dbfs() = 0;
  virtual void stop() = 0;
  virtual void dispose() = 0;
};

using AudioRecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;

}  // namespace uiruntime
