#pragma once
// A recorder for tests: devices, permission and levels are set by the test,
// which also feeds audio and stream errors to the running stream. The
// factory hands out recorders that share one script, so a test sees every
// service's recorder.
#include <memory>
#include <optional>
#include <vector>

#include "uiruntime/plugins/audio_recorder/audio_recorder.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

struct FakeAudioScript {
  std::vector<AudioInputDevice> devices;
  bool permission = true;
  double amplitude_dbfs = -160.0;
  ScriptedFailures failures;
};

class FakeAudioRecorder final : public AudioRecorder {
 public:
  explicit FakeAudioRecorder(std::shared_ptr<FakeAudioScript> script);

  std::vector<AudioInputDevice> list_input_devices() override;
  bool has_permission() override;
  void start_stream(const RecordConfig& config, AudioStreamHandlers handlers) override;
  double current_amplitude_dbfs() override;
  void stop() override;
  void dispose() override;

  // Delivered to the running stream; false when none runs.
  bool feed(const QByteArray& pcm);
  bool fail_stream(const QString& error);

  bool streaming() const { return streaming_; }
  bool disposed() const { return disposed_; }
  const std::optional<RecordConfig>& last_config() const { return last_config_; }

 private:
  std::shared_ptr<FakeAudioScript> script_;
  AudioStreamHandlers handlers_;
  std::optional<RecordConfig> last_config_;
  bool streaming_ = false;
  bool disposed_ = false;
};

// Hands out FakeAudioRecorders over one script and keeps a pointer to each
// (valid while the recorder lives).
class FakeAudioRecorders {
 public:
  FakeAudioRecorders() : script_(std::make_shared<FakeAudioScript>()) {}

  AudioRecorderFactory factory();
  FakeAudioScript& script() { return *script_; }
  const std::vector<FakeAudioRecorder*>& made() const { return made_; }

 private:
  std::shared_ptr<FakeAudioScript> script_;
  std::vector<FakeAudioRecorder*> made_;
};

}  // namespace uiruntime
