#include "uiruntime/plugins/audio_recorder/portaudio_audio_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

namespace pa = platform::portaudio;

namespace {

constexpr const char* kAlsaHost = "ALSA";

}  // namespace

PortAudioAudioRecorder::PortAudioAudioRecorder(std::unique_ptr<pa::PortAudio> portaudio)
    : portaudio_(std::move(portaudio)) {}

PortAudioAudioRecorder::~PortAudioAudioRecorder() { stop(); }

AudioRecorderFactory PortAudioAudioRecorder::factory() {
  return [] { return std::make_unique<PortAudioAudioRecorder>(pa::make_portaudio()); };
}

std::vector<PortAudioAudioRecorder::Input> PortAudioAudioRecorder::alsa_inputs() const {
  int alsa = pa::NO_DEVICE;
  for (int i = 0; i < portaudio_->host_api_count(); ++i) {
    if (portaudio_->host_api_info(i).name == kAlsaHost) alsa = i;
  }
  std::vector<Input> out;
  if (alsa == pa::NO_DEVICE) return out;
  for (int i = 0; i < portaudio_->device_count(); ++i) {
    const pa::DeviceInfo info = portaudio_->device_info(i);
    if (info.host_api != alsa || info.max_input_channels <= 0) continue;
    const QString name = QString::fromStdString(info.name);
    out.push_back({i, AudioInputDevice{QString(kIdPrefix) + name, name}});
  }
  // The default input first: the app shows its first device as the chosen
  // one until the user chooses, and without a choice the engine opens the
  // default input.
  const int default_input = portaudio_->default_input_device();
  std::stable_partition(out.begin(), out.end(), [default_input](const Input& input) { return input.index == default_input; });
  return out;
}

std::vector<AudioInputDevice> PortAudioAudioRecorder::list_input_devices() {
  if (disposed_) throw PluginError("The audio recorder was disposed");
  std::vector<Input> inputs;
  try {
    if (stream_) {
      inputs = alsa_inputs();
    } else {
      portaudio_->initialize();
      try {
        inputs = alsa_inputs();
      } catch (...) {
        portaudio_->terminate();
        throw;
      }
      portaudio_->terminate();
    }
  } catch (const std::exception& error) {
    throw PluginError(std::string("Failed to list input devices: ") + error.what());
  }
  std::vector<AudioInputDevice> out;
  for (Input& input : inputs) out.push_back(std::move(input.device));
  return out;
}

void PortAudioAudioRecorder::start_stream(const RecordConfig& config, AudioStreamHandlers handlers) {
  if (disposed_) throw PluginError("The audio recorder was disposed");
  stop();
  if (config.sample_rate <= 0 || config.channels <= 0) throw PluginError("Invalid recording format");
  try {
    portaudio_->initialize();
  } catch (const std::exception& error) {
    throw PluginError(std::string("Failed to start recording: ") + error.what());
  }
  try {
    int device = pa::NO_DEVICE;
    for (const Input& input : alsa_inputs()) {
      if (input.device.id == config.device_id) device = input.index;
    }
    if (device == pa::NO_DEVICE) throw PluginError("No input device " + config.device_id);

    auto window = std::make_shared<Window>();
    window->samples.assign(static_cast<std::size_t>(config.sample_rate / 10 * config.channels), 0);
    auto delivery = std::make_unique<QObject>();
    QPointer<QObject> target(delivery.get());
    auto on_data = std::make_shared<std::function<void(const QByteArray&)>>(std::move(handlers.on_data));
    pa::InputStreamParameters parameters;
    parameters.device = device;
    parameters.channel_count = config.channels;
    parameters.sample_rate = config.sample_rate;
    auto stream = portaudio_->open_input_stream(
        parameters, [window, target, on_data](std::span<const std::int16_t> samples, unsigned long, pa::StreamStatus) {
          {
            const std::lock_guard lock(window->mutex);
            for (const std::int16_t sample : samples) {
              window->samples[window->next] = sample;
              window->next = (window->next + 1) % window->samples.size();
              window->filled = std::min(window->filled + 1, window->samples.size());
            }
          }
          if (!*on_data || target.isNull()) return;
          QByteArray pcm(reinterpret_cast<const char*>(samples.data()),
                         static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
          QMetaObject::invokeMethod(
              target.data(), [on_data, pcm] { (*on_data)(pcm); }, Qt::QueuedConnection);
        });
    stream->start();
    window_ = std::move(window);
    delivery_ = std::move(delivery);
    stream_ = std::move(stream);
  } catch (const PluginError&) {
    portaudio_->terminate();
    throw;
  } catch (const std::exception& error) {
    portaudio_->terminate();
    throw PluginError(std::string("Failed to start recording: ") + error.what());
  }
}

double PortAudioAudioRecorder::current_amplitude_dbfs() {
  if (!stream_ || !window_) return kSilenceDbfs;
  int peak = 0;
  {
    const std::lock_guard lock(window_->mutex);
    for (std::size_t i = 0; i < window_->filled; ++i) peak = std::max(peak, std::abs(int{window_->samples[i]}));
  }
  if (peak == 0) return kSilenceDbfs;
  return std::max(kSilenceDbfs, 20.0 * std::log10(peak / 32768.0));
}

void PortAudioAudioRecorder::stop() {
  delivery_.reset();
  if (!stream_) return;
  try {
    stream_->stop();
  } catch (const std::exception&) {
    // The stream is closed below either way.
  }
  stream_.reset();
  window_.reset();
  try {
    portaudio_->terminate();
  } catch (const std::exception&) {
    // Nothing is left open for a failed terminate to keep.
  }
}

void PortAudioAudioRecorder::dispose() {
  stop();
  disposed_ = true;
}

}  // namespace uiruntime
