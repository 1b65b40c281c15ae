#include "app/postedit/background/dispatch.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/postedit/background/scheduling.h"
#include "app/postedit/background/voice_owned_ranges.h"

namespace app {

namespace {

std::set<Text> windowIds(const PostEditCandidate& candidate) {
  std::set<Text> ids;
  for (const RecentEditWindow& window : candidate.windows) ids.insert(window->id);
  return ids;
}

}  // namespace

std::chrono::milliseconds DispatchEnding::backoff(int count) {
  const auto delay = kBackoffBase * (1LL << std::clamp(count - 1, 0, 10));
  return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(delay), kBackoffBase, kBackoffMax);
}

bool DispatchEnding::deterministicFailure(const std::string& reason) {
  return reason == "invalidEditRange" || reason == "staleExpectedText" || reason == "selectionFailed";
}

int DispatchEnding::extendStreak(PostEditScheduler& service, const PostEditCandidate& candidate) {
  PostEditScheduler::FailureStreak& streak = service.failureStreak();
  if (streak.key == candidate.key && streak.count > 0) {
    ++streak.count;
  } else {
    streak = {1, candidate.key};
  }
  return streak.count;
}

void DispatchEnding::finish(PostEditScheduler& service, const PostEditCandidate& candidate,
                            std::int64_t handledAtStart, const DispatchEnd& end) {
  service.endDispatch();
  const bool stillPending =
      service.handledVersion() == handledAtStart && service.handledVersion() != service.workVersion();
  if (end.requestFailed && stillPending) {
    requestFailed(service, candidate);
    return;
  }
  if (end.replyHadEdits && end.outcome == PostEditApplyOutcome::applyFailed && stillPending) {
    applyFailed(service, candidate, end.applyFailureReason.value_or(""));
    return;
  }
  service.failureStreak() = {};
  if (end.replyHadEdits) service.noteSelectionSuccess();
  if (service.dirtyDuringDispatch() && service.workVersion() != service.handledVersion()) {
    service.clearDirty();
    service.scheduleDispatch("dirty after in-flight dispatch");
    return;
  }
  service.clearDirty();
  scheduleBacklogCandidate(service);
}

void DispatchEnding::applyFailed(PostEditScheduler& service, const PostEditCandidate& candidate,
                                 const std::string& reason) {
  if (reason == "selectionFailed") service.noteSelectionFailure();
  if (candidate.reason == "coverage_gap" || candidate.reason == "owned_cleanup") ++service.field().gapFailureCount;
  if (deterministicFailure(reason)) {
    service.retire(candidate.key);
    service.failureStreak() = {};
    service.log().debug("Apply failed deterministically for candidate " + candidate.key + " (reason=" + reason +
                        ") \u2014 retiring candidate and scheduling fresh snapshot");
    service.clearDirty();
    service.scheduleDispatch("deterministic apply failure refresh", kDeterministicRefresh);
    return;
  }
  const int count = extendStreak(service, candidate);
  if (count < kMaxAttempts) {
    const std::chrono::milliseconds delay = backoff(count);
    service.log().debug("Apply failed for candidate " + candidate.key + " (attempt " + std::to_string(count) + "/" +
                        std::to_string(kMaxAttempts) + "), retrying in " + std::to_string(delay.count()) +
                        "ms, reason=" + (reason.empty() ? std::string("unknown") : reason));
    service.clearDirty();
    service.scheduleDispatch("apply failed backoff", delay);
    return;
  }
  service.log().warning("Circuit breaker: " + std::to_string(count) + " consecutive apply failures for candidate " +
                        candidate.key + " \u2014 marking handled");
  service.markHandled(service.workVersion());
  service.correctedRegions().add(candidate.end, candidate.start, windowIds(candidate), service.now());
  service.failureStreak() = {};
  service.clearDirty();
}

void DispatchEnding::requestFailed(PostEditScheduler& service, const PostEditCandidate& candidate) {
  const int count = extendStreak(service, candidate);
  if (count < kMaxAttempts) {
    const std::chrono::milliseconds delay = backoff(count);
    service.log().debug("Request failed for candidate " + candidate.key + " (attempt " + std::to_string(count) + "/" +
                        std::to_string(kMaxAttempts) + "), retrying in " + std::to_string(delay.count()) + "ms");
    service.clearDirty();
    service.scheduleDispatch("request failed backoff", delay);
    return;
  }
  // The text was never post-edited: nothing is marked corrected, so it
  // comes up again with the next new work.
  service.log().warning("Circuit breaker: " + std::to_string(count) + " consecutive request failures for candidate " +
                        candidate.key + " \u2014 marking handled");
  service.markHandled(service.workVersion());
  service.failureStreak() = {};
  service.clearDirty();
}

void DispatchEnding::scheduleBacklogCandidate(PostEditScheduler& service) {
  CandidateSelector& selector = service.selector();
  const std::vector<RecentEditWindow> eligible = selector.eligibleWindows();
  const std::optional<PostEditCandidate>& inFlight = service.inFlightCandidate();
  if (eligible.empty() || !inFlight || inFlight->windows.empty() ||
      service.field().retiredCandidateKeys.contains(inFlight->key)) {
    return;
  }
  if (!inFlight->focusKey.empty() && inFlight->focusKey != selector.currentFocusKey()) return;
  const std::set<Text> sent = windowIds(*inFlight);
  std::vector<RecentEditWindow> left;
  for (const RecentEditWindow& window : eligible) {
    if (!sent.contains(window->id)) left.push_back(window);
  }
  if (left.empty()) return;
  std::stable_sort(left.begin(), left.end(),
                   [](const RecentEditWindow& a, const RecentEditWindow& b) { return a->start < b->start; });
  std::vector<std::vector<RecentEditWindow>> clusters;
  std::int64_t clusterEnd = 0;
  for (const RecentEditWindow& window : left) {
    if (clusters.empty() || window->start > clusterEnd + kBacklogJoinDistance) {
      clusters.push_back({window});
      clusterEnd = windowEnd(window);
      continue;
    }
    clusters.back().push_back(window);
    clusterEnd = std::max(clusterEnd, windowEnd(window));
  }
  for (const std::vector<RecentEditWindow>& cluster : clusters) {
    std::int64_t start = cluster.front()->start;
    std::int64_t end = windowEnd(cluster.front());
    for (const RecentEditWindow& window : cluster) {
      start = std::min(start, window->start);
      end = std::max(end, windowEnd(window));
    }
    if (start >= end) continue;
    const PostEditCandidate candidate = selector.fragmentCandidate(start, end, cluster);
    const BackgroundCandidateActivity activity = selector.candidateActivity(candidate);
    const bool touches = selector.touchesRecentWindows(candidate, eligible);
    if ((!touches && !activity->isTrailing) ||
        !service.voiceOwned().ownsAny(candidate.start, candidate.end, candidate.focusKey) || activity->isOrphanRisk) {
      service.retire(candidate.key);
      continue;
    }
    if (service.correctedRegions().overlapReason(candidate, service.now())) continue;
    service.log().debug("Backlog candidate found after primary dispatch: " + candidate.key + " (range=" +
                        std::to_string(candidate.start) + "-" + std::to_string(candidate.end) +
                        ", reason=" + candidate.reason + ")");
    service.bumpWorkVersion();
    service.scheduleDispatch("backlog region");
    return;
  }
}

}  // namespace app
