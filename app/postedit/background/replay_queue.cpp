#include "app/postedit/background/replay_queue.h"

#include <algorithm>
#include <utility>

#include "app/postedit/background/counters.h"

namespace app {

ReplayQueueManager::ReplayQueueManager(PostEditCounters& counters, std::function<void(std::string_view)> debug)
    : counters_(counters), debug_(std::move(debug)) {}

std::string ReplayQueueManager::replayKey(const PostEditCandidate& candidate) {
  return toUtf8(candidate.focusKey) + ":" + std::to_string(candidate.start) + ":" + std::to_string(candidate.end) +
         ":" + candidate.reason + ":" + candidate.profile;
}

void ReplayQueueManager::enqueue(const PostEditCandidate& candidate, const std::string& reasonTag,
                                 PostEditInstant now) {
  const std::string key = replayKey(candidate);
  const auto suppressed = suppressedUntil_.find(key);
  if (suppressed != suppressedUntil_.end() && suppressed->second > now) {
    counters_.increment("replay_enqueues_suppressed");
    return;
  }
  if (queuedKeys_.contains(key) ||
      std::any_of(entries_.begin(), entries_.end(), [&key](const ReplayQueueEntry& e) { return e.replayKey == key; })) {
    return;
  }
  queuedKeys_.insert(key);
  entries_.push_back({candidate, now, reasonTag, key});
  while (entries_.size() > kMaxEntries) {
    ReplayQueueEntry dropped = std::move(entries_.front());
    entries_.pop_front();
    queuedKeys_.erase(dropped.replayKey);
    suppressedUntil_[dropped.replayKey] = now + kDroppedSuppression;
    counters_.increment("aged_out_without_attempt");
    debug("Dropping replay candidate " + dropped.candidate.key + ": replay queue cap (reasonTag=" + dropped.reasonTag +
          ")");
  }
}

void ReplayQueueManager::ageOut(PostEditInstant now) {
  while (!entries_.empty() && now - entries_.front().enqueuedAt > kMaxAge) {
    ReplayQueueEntry aged = std::move(entries_.front());
    entries_.pop_front();
    queuedKeys_.erase(aged.replayKey);
    suppressedUntil_[aged.replayKey] = now + kDroppedSuppression;
    counters_.increment("aged_out_without_attempt");
    debug("Aging out replay candidate " + aged.candidate.key + " (reasonTag=" + aged.reasonTag + ")");
  }
  std::erase_if(suppressedUntil_, [now](const auto& entry) { return entry.second <= now; });
}

std::optional<PostEditCandidate> ReplayQueueManager::next(RecentCorrectedRegions& corrected, PostEditInstant now) {
  ageOut(now);
  while (!entries_.empty()) {
    ReplayQueueEntry entry = std::move(entries_.front());
    entries_.pop_front();
    queuedKeys_.erase(entry.replayKey);
    suppressedUntil_[entry.replayKey] = now + kHandedOutSuppression;
    PostEditCandidate candidate = std::move(entry.candidate);
    candidate.profile = "sealed_local";
    candidate.anchorRelaxed = true;
    if (corrected.overlapReason(candidate, now)) continue;
    debug("Replaying deferred candidate " + candidate.key + " (reasonTag=" + entry.reasonTag + ")");
    return candidate;
  }
  return std::nullopt;
}

void ReplayQueueManager::clear() {
  entries_.clear();
  queuedKeys_.clear();
  suppressedUntil_.clear();
}

}  // namespace app
