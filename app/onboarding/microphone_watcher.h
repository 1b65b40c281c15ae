#pragma once
// The welcome tour's microphone step watches the microphone selection and
// draws nothing: it reports that a microphone is selected (once the step
// has opened, and whenever one gets selected), and tells the tour each time
// the user picks another one. A pick counts only after a short grace, so
// that a selection the program settles while the step opens is not taken
// for the user's choice.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/dictation/dictation_seams.h"
#include "app/store/records/text.h"

namespace app {

class Scheduler;

// The selected microphone as the audio settings show it.
struct MicrophoneSelection {
  // Its id; none while none is selected.
  std::function<std::optional<Text>()> selected;
  // `changed` is called after every change of the audio settings' state
  // (the selection among it); what it returns stops that.
  std::function<Unsubscribe(std::function<void()> changed)> listen;
};

struct MicrophoneWatcherCallbacks {
  std::function<void()> onMicPresent;
  std::function<void()> onMicSelected;
};

class MicrophoneWatcher {
 public:
  static constexpr std::chrono::milliseconds kGrace{1200};

  MicrophoneWatcher(Scheduler& scheduler, MicrophoneSelection selection, MicrophoneWatcherCallbacks callbacks);
  ~MicrophoneWatcher();
  MicrophoneWatcher(const MicrophoneWatcher&) = delete;
  MicrophoneWatcher& operator=(const MicrophoneWatcher&) = delete;

 private:
  void stateChanged();

  MicrophoneSelection selection_;
  MicrophoneWatcherCallbacks callbacks_;
  std::optional<Text> previous_;
  bool ready_ = false;
  Unsubscribe unsubscribe_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
