#pragma once
// The dictation's MEDITECH seam over the focus tracker: at the start of a
// dictation, when the local bridge is connected and the target is not
// attached to a MEDITECH page, the controller re-probes for a focused
// control so that a field clicked while nothing was listening is found.
#include <functional>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/dictation_seams.h"
#include "app/targets/meditech/meditech_focus_tracker.h"

namespace app::meditech {

class MeditechDictationProbe final : public MeditechBridge {
 public:
  // `attachedToMeditechPage` is the target's answer; none counts as not
  // attached.
  MeditechDictationProbe(NativeMeditechBridge& bridge, MeditechFocusTracker& tracker, DetachedTasks& tasks,
                         std::function<bool()> attachedToMeditechPage)
      : bridge_(bridge), tracker_(tracker), tasks_(tasks), attached_(std::move(attachedToMeditechPage)) {}

  bool needsStartProbe() const override { return bridge_.connected() && !(attached_ && attached_()); }
  // The probe runs on; its end is not awaited.
  void probeFocusedControl() override {
    tasks_.spawn([tracker = &tracker_] { return tracker->probeFocusedControl(); });
  }

 private:
  NativeMeditechBridge& bridge_;
  MeditechFocusTracker& tracker_;
  DetachedTasks& tasks_;
  std::function<bool()> attached_;
};

}  // namespace app::meditech
