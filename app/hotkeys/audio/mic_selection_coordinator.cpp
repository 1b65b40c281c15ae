#include "app/hotkeys/audio/mic_selection_coordinator.h"

#include "app/dictation/mic_preference_cache.h"
#include "app/hotkeys/audio/audio_device_monitor.h"
#include "app/hotkeys/audio/local_audio_settings.h"

namespace app {

QCoro::Task<Outcome<Unit>> MicSelectionCoordinator::selectDevice(std::vector<LocalInputDevice> devices,
                                                                 LocalInputDevice device, bool initial) {
  co_await turn_.enter();
  struct Leave {
    FifoTurn& turn;
    ~Leave() { turn.leave(); }
  } leave{turn_};
  const Outcome<Unit> saved = co_await settings_.savePreference(preferenceFromLocalDevice(device));
  if (!saved.ok()) co_return saved;
  if (initial) {
    monitor_.notifyInitialSelection(device, devices);
  } else {
    monitor_.notifyManualSelection(device, devices);
  }
  co_return Outcome<Unit>(Unit{});
}

}  // namespace app
