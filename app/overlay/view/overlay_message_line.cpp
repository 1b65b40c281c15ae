#include "app/overlay/view/overlay_message_line.h"

#include <utility>

namespace app {

OverlayMessageLine::OverlayMessageLine(Scheduler& scheduler, std::function<std::chrono::milliseconds()> now,
                                       std::chrono::milliseconds shownAtLeast, std::function<void()> changed)
    : now_(std::move(now)), shownAtLeast_(shownAtLeast), changed_(std::move(changed)), timer_(scheduler) {}

OverlayMessageLine::~OverlayMessageLine() = default;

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
  if (!visible_) return;
  const std::chrono::milliseconds remaining = lastAt_ ? shownAtLeast_ - (now_() - *lastAt_) : shownAtLeast_;
  if (remaining <= std::chrono::milliseconds(0)) {
    clear();
  } else {
    restartTimer(remaining);
  }
}

void OverlayMessageLine::restartTimer(std::chrono::milliseconds delay) {
  timer_.start(delay, [this] { clear(); });
}

void OverlayMessageLine::clear() {
  timer_.cancel();
  if (!visible_) return;
  visible_.reset();
  if (changed_) changed_();
}

}  // namespace app
