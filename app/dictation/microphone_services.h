#pragma once
// What the microphone resolution uses of the audio settings, the device
// monitor and the engine link. The program's forms sit over the local
// preferences, the system's device list and the engine client; tests
// script them.
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/corvane_client.h"
#include "app/store/records/microphone_records.h"
#include "app/store/records/text.h"

namespace app {

// A resolved microphone, or none when the engine opens its default one.
using MicResolution = Outcome<std::optional<SelectedMicrophonePreference>>;

class AudioSettings {
 public:
  virtual ~AudioSettings() = default;
  // The saved choice (the legacy id when only that is stored), or none.
  virtual QCoro::Task<MicResolution> loadMicPreference() = 0;
  virtual QCoro::Task<Outcome<std::vector<LocalInputDevice>>> listDevices() = 0;
  virtual QCoro::Task<Outcome<Unit>> saveMicPreference(SelectedMicrophonePreference preference) = 0;
};

class RecentlyAddedDevices {
 public:
  virtual ~RecentlyAddedDevices() = default;
  // The devices the last change added, while that change is at most 10 s
  // old.
  virtual std::vector<Text> recentlyAddedIds() = 0;
};

// The engine's device requests.
class EngineMicrophoneLink {
 public:
  virtual ~EngineMicrophoneLink() = default;
  virtual bool isConnected() const = 0;
  virtual QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) = 0;
  virtual QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices() = 0;
  virtual QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(CorvaneClient::DeviceChoice choice) = 0;
};

}  // namespace app
