#include "app/hotkeys/audio/microphone_screens.h"

#include "app/core/services/service_registry.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/relay/relay_phone_mic_source.h"

namespace app {

std::unique_ptr<MicrophoneScreens> MicrophoneScreens::build(ServiceRegistry& registry, MicrophonePickerModel& menu,
                                                            std::function<bool()> tourRunning) {
  if (!registry.isRegistered<AudioSettingsViewModel>()) return nullptr;
  std::unique_ptr<PhoneMicSource> phone;
  if (registry.isRegistered<RemoteControlServer>()) {
    if (auto* relay = dynamic_cast<RelayRemoteControlServer*>(&registry.get<RemoteControlServer>())) {
      phone = std::make_unique<RelayPhoneMicSource>(*relay);
    }
  }
  return std::make_unique<MicrophoneScreens>(registry.get<AudioSettingsViewModel>(), menu, std::move(phone),
                                             std::move(tourRunning));
}

MicrophoneScreens::MicrophoneScreens(AudioSettingsViewModel& settings, MicrophonePickerModel& menu,
                                     std::unique_ptr<PhoneMicSource> phone, std::function<bool()> tourRunning)
    : phone_(std::move(phone)), screen_(settings), owner_(settings, menu, phone_.get(), std::move(tourRunning)) {
  screen_.initialize();
}

MicrophoneScreens::~MicrophoneScreens() = default;

}  // namespace app
