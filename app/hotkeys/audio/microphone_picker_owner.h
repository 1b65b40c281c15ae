#pragma once
// The owner of the home chip's microphone menu: the menu's list is the
// settings state's devices, its chosen and switching entries follow that
// state, a refresh reloads the state's list, and a choice is the picker's
// switch (restarting the level test on the new device).
#include <QMetaObject>

#include "app/core/time/detached_tasks.h"

namespace app {

class AudioSettingsViewModel;
class MicrophonePickerModel;

class MicrophonePickerOwner {
 public:
  MicrophonePickerOwner(AudioSettingsViewModel& settings, MicrophonePickerModel& menu);
  ~MicrophonePickerOwner();
  MicrophonePickerOwner(const MicrophonePickerOwner&) = delete;
  MicrophonePickerOwner& operator=(const MicrophonePickerOwner&) = delete;

  // Mirrors the settings state into the menu (after each state change).
  void sync();

 private:
  AudioSettingsViewModel& settings_;
  MicrophonePickerModel& menu_;
  DetachedTasks tasks_;
  QMetaObject::Connection choice_;
};

}  // namespace app
