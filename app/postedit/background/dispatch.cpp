#include "app/postedit/background/dispatch.h"
#include "app/postedit/background/post_edit_text.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/injection/range_edit/range_selection.h"
#include "app/postedit/background/bounded_read.h"
#include "app/postedit/background/drift.h"
#include "app/postedit/background/scheduling.h"
#include "app/postedit/background/voice_owned_ranges.h"
#include "base/regex.h"
#include "base/text_forms.h"
#include "base/unicode.h"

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

namespace app {

namespace {

bool isPlaceholderSelection(TextView selected) {
  const auto match = placeholderPattern().full_match(selected);
  return match.has_value();
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string targetHashOf(TextView target) {
  // FNV-1a over the code points: stable across runs and builds.
  std::uint64_t hash = 14695981039346656037ULL;
  for (char32_t c : target) {
    hash ^= static_cast<std::uint64_t>(c);
    hash *= 1099511628211ULL;
  }
  return std::to_string(target.size()) + ":" + std::to_string(hash);
}

CorvaneClient::DocumentPostEditRequest requestFor(const PostEditDispatchSnapshot& snapshot,
                                                  const std::string& systemPrompt, const std::string& userHints) {
  CorvaneClient::DocumentPostEditRequest request;
  if (!systemPrompt.empty()) request.systemPrompt = systemPrompt;
  if (!userHints.empty()) request.userHints = userHints;
  request.targetText = toUtf8(snapshot.targetText);
  request.anchorOffset = snapshot.anchorOffset;
  request.protectedSpans = snapshot.content.protectedSpansPayload();
  request.contextBefore = toUtf8(snapshot.content.contextBefore);
  request.contextAfter = toUtf8(snapshot.content.contextAfter);
  request.customInstructions = snapshot.content.customInstructions;
  request.dispatchId = snapshot.dispatchId;
  request.targetRevision = snapshot.targetRevision;
  request.targetHash = snapshot.targetHash;
  request.structureHints = snapshot.content.structureHints;
  request.spanMetadata = snapshot.content.spanMetadata;
  request.commandSpans = snapshot.content.commandSpans;
  return request;
}

std::optional<PostEditDispatchSnapshot> SnapshotBuilder::build(PostEditScheduler& service,
                                                               const PostEditCandidate& candidate,
                                                               const std::string& dispatchId, std::int64_t version,
                                                               const FocusedTextInfo& read) {
  const PostEditLog& log = service.log();
  PostEditCounters& counters = service.counters();
  const Text liveKey(base::unicode::strip(read->focusKey));
  if (!liveKey.empty()) service.trackFocusKey(liveKey, read->rootWindowHandle);
  if (!BoundedReads::supportsRangeEdits(read)) return std::nullopt;
  if (!candidate.focusKey.empty() && !liveKey.empty() && candidate.focusKey != liveKey) {
    service.markHandled(version);
    service.retire(candidate.key);
    log.debug("Discarding candidate " + candidate.key + ": focus changed (expected=" + focusKeyForLog(candidate.focusKey) +
              ", live=" + focusKeyForLog(liveKey) + ")");
    return std::nullopt;
  }
  const auto length = static_cast<std::int64_t>(read->text.size());
  if (read->windowed) {
    if (!BoundedReads::covers(read, candidate.start, candidate.end)) {
      log.debug("Skipping " + candidate.reason + " dispatch: bounded read did not contain target range (slice=" +
                std::to_string(read->sliceBase()) + "-" + std::to_string(read->sliceBase() + length) +
                ", range=" + std::to_string(candidate.start) + "-" + std::to_string(candidate.end) + ")");
      if (candidate.reason == "coverage_gap" || candidate.reason == "owned_cleanup") ++service.field().gapFailureCount;
      service.markHandled(version);
      return std::nullopt;
    }
  } else {
    service.dispatchLog().setKnownExtent(length);
  }
  if (read->hasSelection()) {
    const std::string span = "[" + std::to_string(read->selectionStart) + "," + std::to_string(read->selectionEnd) + "]";
    if (!isPlaceholderSelection(read->textBetween(read->selectionStart, read->selectionEnd))) {
      service.markHandled(version);
      log.debug("Discarding candidate " + candidate.key + ": active non-placeholder selection " + span +
                " (marking version handled, cooldown=500ms)");
      service.scheduleDispatch("active selection discard cooldown", std::chrono::milliseconds(500));
      return std::nullopt;
    }
    log.debug("Allowing candidate " + candidate.key + ": active placeholder selection " + span);
  }

  // The windows as the ledger holds them now, checked for drift.
  const std::vector<RecentEditWindow> ledgerWindows = service.ledgerWindows();
  std::vector<RecentEditWindow> windows;
  for (const RecentEditWindow& window : candidate.windows) {
    const auto current = std::find_if(ledgerWindows.begin(), ledgerWindows.end(),
                                      [&](const RecentEditWindow& w) { return w->id == window->id; });
    windows.push_back(current != ledgerWindows.end() ? *current : window);
  }
  DriftCheck drift = verifyWindowsForDrift({service.correctedRegions(), counters, log, service.now()}, read, windows,
                                           candidate.start, candidate.end);
  if (const std::string* reason = std::get_if<std::string>(&drift)) {
    service.markHandled(version);
    service.retire(candidate.key);
    log.debug("Discarding candidate " + candidate.key + ": recent windows drifted (" + *reason +
              "); marking version handled");
    return std::nullopt;
  }
  windows = std::get<std::vector<RecentEditWindow>>(std::move(drift));

  const std::optional<ShapedTarget> shaped = shapeTarget({counters, log, service.openTurns()}, read, candidate);
  if (!shaped) return std::nullopt;
  const bool speechActive = service.dictationBusy();
  if (!shaped->widened && shaped->small && shaped->midConstruct && speechActive) {
    counters.increment("short_target_replayed_for_context");
    std::string reasons;
    for (const std::string& r : shaped->reasons) reasons += (reasons.empty() ? "" : ",") + r;
    log.debug("Deferring short target for more context during active speech (candidate=" + candidate.key +
              ", range=" + std::to_string(shaped->rangeStart) + "-" + std::to_string(shaped->rangeEnd) +
              ", reasons=" + reasons + ")");
    service.scheduleDispatch("short target waiting for context", std::chrono::milliseconds(150));
    return std::nullopt;
  }
  if (shaped->rangeStart >= shaped->rangeEnd) return std::nullopt;
  const Text target = read->text.substr(static_cast<std::size_t>(shaped->localStart),
                                        static_cast<std::size_t>(shaped->localEnd - shaped->localStart));
  if (base::unicode::strip(target).empty()) return std::nullopt;
  const bool lexical = std::any_of(target.begin(), target.end(), [](char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
  });
  if (!lexical) {
    log.debug("Discarding candidate " + candidate.key + ": target has no lexical content (dispatch deferred for " +
              "lexical context)");
    counters.increment("dispatch_deferred_for_lexical_context");
    service.scheduleDispatch("lexical context", std::chrono::milliseconds(150));
    return std::nullopt;
  }
  static const base::Regex incompleteDecimal(U"[0-9]+\\.\\z");
  const TextView trimmedTarget = base::unicode::rstrip(target);
  const bool burst = service.burstActive();
  if (incompleteDecimal.contains(trimmedTarget) && (candidate.allowApplyDuringSpeech || burst)) {
    counters.increment("deferred_incomplete_decimal");
    const TextView tail = trimmedTarget.size() > 24 ? trimmedTarget.substr(trimmedTarget.size() - 24) : trimmedTarget;
    log.debug("Deferring post-edit until incomplete decimal finishes (candidate=" + candidate.key +
              ", targetTail=" + base::text_shape(tail) +
              ", allowApplyDuringSpeech=" + flag(candidate.allowApplyDuringSpeech) +
              ", pendingSpeech=" + flag(burst) + ")");
    service.scheduleDispatch("incomplete decimal fragment", std::chrono::milliseconds(150));
    return std::nullopt;
  }
  if (!shaped->widened && shaped->small && !speechActive &&
      (service.pauseState() == EnginePauseState::hardPause || service.pauseState() == EnginePauseState::softPause ||
       candidate.reason.find("sealed_sentence") != std::string::npos ||
       candidate.reason.find("pause_fragment") != std::string::npos ||
       candidate.reason.find("idle_fragment") != std::string::npos)) {
    counters.increment("short_target_dispatched_on_pause");
    log.debug("Dispatching short target as-is after pause/stability (candidate=" + candidate.key + ", range=" +
              std::to_string(shaped->rangeStart) + "-" + std::to_string(shaped->rangeEnd) + ")");
  }
  const std::int64_t anchor = read->hasSelection() ? read->selectionStart : read->caret;
  service.setLastAnchorOffset(anchor);
  const std::int64_t after = candidate.anchorRelaxed ? kAnchorAfterRelaxed : kAnchorAfter;
  if (anchor < shaped->rangeStart - kAnchorBefore || anchor > shaped->rangeEnd + after) {
    log.debug("Skipping candidate " + candidate.key + ": anchor outside proximity (anchor=" + std::to_string(anchor) +
              ", range=" + std::to_string(shaped->rangeStart) + "-" + std::to_string(shaped->rangeEnd) +
              ", bypass=" + flag(candidate.anchorRelaxed) + ")");
    service.markHandled(version);
    return std::nullopt;
  }
  if (candidate.anchorRelaxed) counters.increment("anchor_relaxed_dispatches");

  PostEditDispatchSnapshot snapshot;
  snapshot.dispatchId = dispatchId;
  snapshot.version = version;
  snapshot.targetText = target;
  snapshot.rangeStart = shaped->rangeStart;
  snapshot.rangeEnd = shaped->rangeEnd;
  snapshot.anchorOffset = std::clamp<std::int64_t>(anchor - shaped->rangeStart, 0, static_cast<std::int64_t>(target.size()));
  snapshot.targetRevision = candidate.key;
  snapshot.targetHash = targetHashOf(target);
  snapshot.focusKey = candidate.focusKey;
  snapshot.triggerReason = candidate.reason;
  for (const RecentEditWindow& window : windows) snapshot.windowIds.insert(window->id);
  snapshot.shaped = *shaped;
  const std::vector<CorrectedRegion> regions = service.correctedRegions().sorted(service.now());
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(service.wallNow().time_since_epoch());
  snapshot.content = buildRequestContent(
      {read, *shaped, windows, ledgerWindows, regions, candidate, TimePoint::local(wall.count())});
  std::string advisoryReasons;
  for (const std::string& r : shaped->reasons) advisoryReasons += (advisoryReasons.empty() ? "" : ",") + r;
  std::string windowList;
  for (const RecentEditWindow& window : windows) windowList += (windowList.empty() ? "" : ",") + toUtf8(window->id);
  log.debug("Background candidate " + candidate.key + ": reason=" + candidate.reason +
            ", targetLen=" + std::to_string(target.size()) + ", range=" + std::to_string(snapshot.rangeStart) + "-" +
            std::to_string(snapshot.rangeEnd) +
            ", allowDuringSpeech=" + flag(snapshot.content.allowApplyDuringSpeech) +
            ", documentHasPlaceholders=" + flag(snapshot.content.documentHasPlaceholders) +
            ", targetHasPlaceholders=" + flag(snapshot.content.targetHasPlaceholders) +
            ", contextMode=sealed_local_window, freshRightEdge=" + flag(snapshot.content.freshRightEdge) +
            ", stablePrefix=" + flag(snapshot.content.stablePrefix) + ", advisoryWidened=" + flag(shaped->widened) +
            ", boundaryHardened=" + flag(snapshot.content.boundaryHardened) +
            ", punctuationSensitive=" + flag(snapshot.content.punctuationSensitive) +
            ", advisoryReasons=" + advisoryReasons +
            ", contextBeforeLen=" + std::to_string(snapshot.content.contextBefore.size()) +
            ", contextAfterLen=" + std::to_string(snapshot.content.contextAfter.size()) +
            ", profile=sealed_local, textPattern=" + flag(read->textPattern) +
            ", valuePattern=" + flag(read->valuePattern) + ", win32Edit=" + flag(read->win32Edit) +
            ", windows=" + windowList);
  return snapshot;
}

}  // namespace app
