#include "app/onboarding/microphone_watcher.h"

#include "app/core/time/scheduler.h"

namespace app {

MicrophoneWatcher::MicrophoneWatcher(Scheduler& scheduler, MicrophoneSelection selection,
                                     MicrophoneWatcherCallbacks callbacks)
    : selection_(std::move(selection)), callbacks_(std::move(callbacks)) {
  if (selection_.selected) previous_ = selection_.selected();
  scheduler.after(kGrace, [this, alive = alive_] {
    if (*alive) ready_ = true;
  });
  // Once the step has opened: a microphone already selected lets the user
  // go on without picking one.
  scheduler.after(std::chrono::milliseconds(0), [this, alive = alive_] {
    if (!*alive || !selection_.selected) return;
    if (selection_.selected() && callbacks_.onMicPresent) callbacks_.onMicPresent();
  });
  if (selection_.listen) unsubscribe_ = selection_.listen([this] { stateChanged(); });
}

MicrophoneWatcher::~MicrophoneWatcher() {
  *alive_ = false;
  if (unsubscribe_) unsubscribe_();
}

void MicrophoneWatcher::stateChanged() {
  if (!selection_.selected) return;
  std::optional<Text> now = selection_.selected();
  // The audio settings change for more than the selection (the level, a
  // refresh): only a new selection counts.
  if (now == previous_) return;
  const bool picked = ready_ && now.has_value();
  previous_ = std::move(now);
  if (!previous_) return;
  if (callbacks_.onMicPresent) callbacks_.onMicPresent();
  if (picked && callbacks_.onMicSelected) callbacks_.onMicSelected();
}

}  // namespace app
