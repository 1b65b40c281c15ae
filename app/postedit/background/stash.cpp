#include "app/postedit/background/stash.h"

#include <algorithm>

namespace app {

std::chrono::milliseconds StashPolicy::quietRemaining(const StashConditions& c) {
  if (!c.lastCommitAt) return std::chrono::milliseconds::zero();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*c.lastCommitAt + kQuietAfterCommit - c.now);
  return std::max(left, std::chrono::milliseconds::zero());
}

bool StashPolicy::held(const StashConditions& c, bool allowApplyDuringSpeech) {
  return c.dictationJobsPending || quietRemaining(c) > std::chrono::milliseconds::zero() ||
         (!allowApplyDuringSpeech && c.burstActive);
}

std::chrono::milliseconds StashPolicy::deferDelay(const StashConditions& c, std::chrono::milliseconds wanted) {
  const bool paused = c.pauseState == EnginePauseState::hardPause || c.pauseState == EnginePauseState::softPause;
  const std::chrono::milliseconds floor = paused ? kFloorPause : c.burstActive ? kFloorBurst : kFloorIdle;
  return std::max(wanted, floor);
}

}  // namespace app
