#include "runner/text_automation/x11/xtest_sent_keys.h"

#include <algorithm>

namespace runner::text_automation {

XTestSentKeys& XTestSentKeys::instance() {
  static XTestSentKeys keys;
  return keys;
}

void XTestSentKeys::noteSent(std::uint8_t keycode, bool press, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  forgetOld(now);
  sent_.push_back({keycode, press, now});
}

bool XTestSentKeys::takeIfOwn(std::uint8_t keycode, bool press, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  forgetOld(now);
  const auto it =
      std::find_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.keycode == keycode && s.press == press; });
  if (it == sent_.end()) return false;
  sent_.erase(it);
  return true;
}

std::size_t XTestSentKeys::pending() const {
  const std::lock_guard lock(mutex_);
  return sent_.size();
}

void XTestSentKeys::forgetOld(Clock::time_point now) {
  while (!sent_.empty() && now - sent_.front().at > kForgetAfter) sent_.pop_front();
}

}  // namespace runner::text_automation
