#include "app/overlay/view/overlay_message_line.h"

#include <utility>

namespace app {

OverlayMessageLine::OverlayMessageLine(Scheduler& scheduler, std::function<std::chrono::milliseconds()> now,
                                       std::chrono::milliseconds shownAtLeast, std::function<void()> changed)
    : scheduler_(scheduler), now_(std::move(now)), shownAtLeast_(shownAtLeast), changed_(std::move(changed)) {}

OverlayMessageLine::~OverlayMessageLine() {
  if (timer_) *timer_ = true;
}

void OverlayMessageLine::set(const std::optional<std::string>& message) {
  if (message && !message->empty()) {
    const bool repeat = message == last_ && lastAt_ && now_() - *lastAt_ < kRepeatIgnored;
    if (repeat) return;
    visible_ = message;
    last_ = message;
    lastAt_ = now_();
    restartTimer(shownAtLeast_);
    if (changed_) changed_();
    return;
  }
  last_.reset();
  if (!visible_) return;
  const std::chrono::milliseconds remaining = lastAt_ ? shownAtLeast_ - (now_() - *lastAt_) : shownAtLeast_;
  if (remaining <= std::chrono::milliseconds(0)) {
    clear();
  } else {
    restartTimer(remaining);
  }
}

void OverlayMessageLine::restartTimer(std::chrono::milliseconds delay) {
  if (timer_) *timer_ = true;
  timer_ = std::make_shared<bool>(false);
  scheduler_.after(delay, [this, cancelled = timer_] {
    if (*cancelled) return;
    clear();
  });
}

void OverlayMessageLine::clear() {
  if (timer_) *timer_ = true;
  timer_.reset();
  if (!visible_) return;
  visible_.reset();
  if (changed_) changed_();
}

}  // namespace app
