#pragma once
// A user's choice of microphone: saved, then broadcast by the monitor as a
// manual (or initial) selection. Choices are taken one at a time, in the
// order they were made.
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/fifo_turn.h"
#include "app/store/records/microphone_records.h"

namespace app {

class LocalAudioDeviceMonitor;
class LocalAudioSettings;

class MicSelectionCoordinator {
 public:
  MicSelectionCoordinator(LocalAudioSettings& settings, LocalAudioDeviceMonitor& monitor)
      : settings_(settings), monitor_(monitor) {}

  QCoro::Task<Outcome<Unit>> selectDevice(std::vector<LocalInputDevice> devices, LocalInputDevice device,
                                          bool initial = false);

 private:
  LocalAudioSettings& settings_;
  LocalAudioDeviceMonitor& monitor_;
  FifoTurn turn_;
};

}  // namespace app
