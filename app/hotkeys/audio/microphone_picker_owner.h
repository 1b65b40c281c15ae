#pragma once
// The owner of the home chip's microphone menu: the menu's list is the
// settings state's devices and the attached phone, its chosen and switching
// entries, status line and level follow those states, a refresh reloads
// the state's list, the level test runs while the menu is open, and a
// choice is the phone's preference or the picker's switch (restarting the
// level test on the new device, unless a guided tour runs, which also
// closes the menu).
#include <functional>

#include <QMetaObject>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/dictation_seams.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class AudioSettingsViewModel;
class MicrophonePickerModel;
class PhoneMicSource;

class MicrophonePickerOwner {
 public:
  // `phone` may be null (no relay client); `tourRunning` may be empty.
  MicrophonePickerOwner(AudioSettingsViewModel& settings, MicrophonePickerModel& menu, PhoneMicSource* phone = nullptr,
                        std::function<bool()> tourRunning = {});
  ~MicrophonePickerOwner();
  MicrophonePickerOwner(const MicrophonePickerOwner&) = delete;
  MicrophonePickerOwner& operator=(const MicrophonePickerOwner&) = delete;

  // Mirrors the settings and phone states into the menu (after each change
  // of either).
  void sync();

 private:
  void onChoice(const QString& id);

  AudioSettingsViewModel& settings_;
  MicrophonePickerModel& menu_;
  PhoneMicSource* phone_;
  std::function<bool()> tourRunning_;
  DetachedTasks tasks_;
  QMetaObject::Connection choice_;
  QMetaObject::Connection shown_;
  uiruntime::ListenerId settingsListener_ = 0;
  Unsubscribe phoneListener_;
};

}  // namespace app
