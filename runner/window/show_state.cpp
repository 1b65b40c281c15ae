#include "runner/window/show_state.h"

namespace runner {

void ShowState::OnFirstFrame(ShownWindow& window) {
  first_frame_shown_ = true;
  if (!flags_.show_on_first_frame) return;
  if (flags_.activate_on_show) {
    window.Show();
  } else {
    window.ShowWithoutActivation();
  }
}

void ShowState::HandleActivationRequest(ShownWindow& window, bool quitting) {
  if (!first_frame_shown_) {
    flags_.show_on_first_frame = true;
    flags_.activate_on_show = true;
    return;
  }
  if (!quitting) window.RestoreAndActivate();
}

}  // namespace runner
