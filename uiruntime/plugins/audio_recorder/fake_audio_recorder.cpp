#include "uiruntime/plugins/audio_recorder/fake_audio_recorder.h"

#include <algorithm>
#include <utility>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

FakeAudioRecorder::FakeAudioRecorder(std::shared_ptr<FakeAudioScript> script) : script_(std::move(script)) {}

std::vector<AudioInputDevice> FakeAudioRecorder::list_input_devices() {
  script_->failures.enter("list_input_devices");
  return script_->devices;
}

bool FakeAudioRecorder::has_permission() {
  script_->failures.enter("has_permission");
  return script_->permission;
}

void FakeAudioRecorder::start_stream(const RecordConfig& config, AudioStreamHandlers handlers) {
  script_->failures.enter("start_stream");
  if (disposed_) throw PluginError("the recorder is disposed");
  const auto& devices = script_->devices;
  const bool known = std::any_of(devices.begin(), devices.end(),
                                 [&](const AudioInputDevice& d) { return d.id == config.device_id; });
  if (!known) throw PluginError("no input device with id " + config.device_id);
  last_config_ = config;
  handlers_ = std::move(handlers);
  streaming_ = true;
}

double FakeAudioRecorder::current_amplitude_dbfs() {
  script_->failures.enter("current_amplitude_dbfs");
  return streaming_ ? script_->amplitude_dbfs : -160.0;
}

void FakeAudioRecorder::stop() {
  script_->failures.enter("stop");
  streaming_ = false;
  handlers_ = {};
}

void FakeAudioRecorder::dispose() {
  script_->failures.enter("dispose");
  streaming_ = false;
  handlers_ = {};
  disposed_ = true;
}

bool FakeAudioRecorder::feed(const QByteArray& pcm) {
  if (!streaming_ || !handlers_.on_data) return false;
  handlers_.on_data(pcm);
  return true;
}

bool FakeAudioRecorder::fail_stream(const QString& error) {
  if (!streaming_) return false;
  streaming_ = false;
  const auto on_error = std::move(handlers_.on_error);
  handlers_ = {};
  if (on_error) on_error(error);
  return true;
}

AudioRecorderFactory FakeAudioRecorders::factory() {
  return [this]() -> std::unique_ptr<AudioRecorder> {
    auto recorder = std::make_unique<FakeAudioRecorder>(script_);
    made_.push_back(recorder.get());
    return recorder;
  };
}

}  // namespace uiruntime
