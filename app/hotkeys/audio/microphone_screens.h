#pragma once
// What the main window shows of the shared microphone state: the Audio
// Settings page's model and the owner of the home chip's menu, with the
// relay client's phone when the program has one. Built once the registry
// holds the audio services; the state's first load starts with it, since
// the chip shows the choice on the home page at once.
#include <functional>
#include <memory>

#include "app/hotkeys/audio/audio_settings_screen_model.h"
#include "app/hotkeys/audio/microphone_picker_owner.h"
#include "app/hotkeys/audio/phone_mic_source.h"

namespace app {

class MicrophonePickerModel;
class ServiceRegistry;

class MicrophoneScreens {
 public:
  // None when the registry has no audio services. `tourRunning`: a guided
  // tour shows (a choice in the menu then closes it); may be empty.
  static std::unique_ptr<MicrophoneScreens> build(ServiceRegistry& registry, MicrophonePickerModel& menu,
                                                  std::function<bool()> tourRunning = {});

  MicrophoneScreens(AudioSettingsViewModel& settings, MicrophonePickerModel& menu,
                    std::unique_ptr<PhoneMicSource> phone, std::function<bool()> tourRunning = {});
  ~MicrophoneScreens();

  AudioSettingsScreenModel& screen() { return screen_; }

 private:
  std::unique_ptr<PhoneMicSource> phone_;
  AudioSettingsScreenModel screen_;
  MicrophonePickerOwner owner_;
};

}  // namespace app
