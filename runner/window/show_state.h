#pragma once
// How the main window appears: it becomes visible at the engine's first
// frame (activated or not, as the start flags say) unless the program was
// started with "--background"; an activation request from a second start
// shows and activates it, or, before the first frame, makes the first frame
// do so whatever the flags said.
#include "runner/host/start_flags.h"

namespace runner {

// What the show logic does to the main window.
class ShownWindow {
 public:
  virtual ~ShownWindow() = default;
  virtual bool visible() const = 0;
  // Shown normally and activated.
  virtual void Show() = 0;
  // Shown without taking the focus from the application in front.
  virtual void ShowWithoutActivation() = 0;
  // Shown when hidden, restored when minimised, brought to the front and
  // activated.
  virtual void RestoreAndActivate() = 0;
};

class ShowState {
 public:
  void setStartFlags(StartFlags flags) { flags_ = flags; }
  const StartFlags& startFlags() const { return flags_; }
  bool firstFrameShown() const { return first_frame_shown_; }

  void OnFirstFrame(ShownWindow& window);
  // RestoreAndActivateWindow after the first frame (nothing while the
  // instance is quitting); before it, sets both flags.
  void HandleActivationRequest(ShownWindow& window, bool quitting);

 private:
  StartFlags flags_;
  bool first_frame_shown_ = false;
};

}  // namespace runner
