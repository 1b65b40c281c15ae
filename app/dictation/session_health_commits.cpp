// The health counters that each typed commit moves.
#include "app/dictation/session_health.h"

namespace app {
namespace {

// Builds a new list and leaves the given one as it was. Every sample is copied each time, so the
// cost grows with the length of the session.
List<std::int64_t> appended(const List<std::int64_t>& list, std::int64_t value) {
  std::vector<std::int64_t> items(list.begin(), list.end());
  items.push_back(value);
  return List<std::int64_t>(std::move(items));
}

template <class K>
Map<K, List<std::int64_t>> appendedUnder(const Map<K, List<std::int64_t>>& map, const K& key, std::int64_t value) {
  std::vector<std::pair<K, List<std::int64_t>>> entries(map.begin(), map.end());
  const List<std::int64_t>* found = map.find(key);
  // The old pair for the key is still in entries, ahead of this one: adding 7 under a key that
  // holds [5] gives the pairs [5] and [5, 7]. Map must let the later pair win.
  entries.emplace_back(key, appended(found ? *found : List<std::int64_t>(), value));
  return Map<K, List<std::int64_t>>(std::move(entries));
}

Map<Text, std::int64_t> incremented(const Map<Text, std::int64_t>& map, const Text& key) {
  std::vector<std::pair<Text, std::int64_t>> entries(map.begin(), map.end());
  const std::int64_t* found = map.find(key);
  // A key not seen before starts at 1; for a known one the later pair must win here too.
  entries.emplace_back(key, (found ? *found : 0) + 1);
  return Map<Text, std::int64_t>(std::move(entries));
}

}  // namespace

void SessionHealthNotifier::recordFirstInjection(std::chrono::microseconds sinceStart) {
  // Only the first injection since the last reset counts. Later calls neither change the record
  // nor publish it.
  if (state_->timeToFirstInjectionMs) return;
  edit([&](SessionHealthStateFields& f) { f.timeToFirstInjectionMs = sinceStart.count() / 1000; });
}

void SessionHealthNotifier::recordCommit(const std::string& boundaryKind, CommitCategory category, bool noWarnings,
                                         std::int64_t injectedChars, std::int64_t latencyMs, std::int64_t words) {
  // All counters of a commit move in one edit, so listeners hear of it once. With latency -1 and 4
  // words the commit and its words are counted, but no latency list gets a sample.
  edit([&](SessionHealthStateFields& f) {
    if (latencyMs >= 0) f.commitLatencyMsByCategory = appendedUnder(f.commitLatencyMsByCategory, category, latencyMs);
    if (!boundaryKind.empty()) {
      const Text kind = toText(boundaryKind);
      f.commitsByBoundaryKind = incremented(f.commitsByBoundaryKind, kind);
      if (latencyMs >= 0) {
        f.commitLatencyMsByBoundaryKind = appendedUnder(f.commitLatencyMsByBoundaryKind, kind, latencyMs);
      }
    }
    // A commit without warnings ends the run of failures; one with warnings leaves the run as it
    // is and adds no failure.
    if (noWarnings) f.consecutiveFailures = 0;
    ++f.commitCount;
    if (injectedChars > 0) f.injectedChars += injectedChars;
    // wordCount stays unset until a commit brings at least one word, so a session without words
    // has no value here, not 0.
    if (words >= 1) f.wordCount = f.wordCount.value_or(0) + words;
  });
}

void SessionHealthNotifier::recordHoldTimes(const std::string& boundaryKind, std::optional<std::int64_t> deliveryMs,
                                            std::optional<std::int64_t> bufferHoldMs,
                                            std::optional<std::int64_t> speechToSurfaceMs,
                                            std::optional<std::int64_t> gapMs) {
  // Each value is judged by itself, and 0 is a sample. The record is published even when none of
  // the four is one.
  const auto sample = [](const std::optional<std::int64_t>& value) { return value && *value >= 0; };
  edit([&](SessionHealthStateFields& f) {
    if (sample(speechToSurfaceMs)) {
      f.holdTimeSpeechToSurfaceMs = appended(f.holdTimeSpeechToSurfaceMs, *speechToSurfaceMs);
      if (!boundaryKind.empty()) {
        f.holdTimeByBoundaryKindMs = appendedUnder(f.holdTimeByBoundaryKindMs, toText(boundaryKind), *speechToSurfaceMs);
      }
    }
    if (sample(deliveryMs)) f.injectionDeliveryMs = appended(f.injectionDeliveryMs, *deliveryMs);
    if (sample(bufferHoldMs)) f.engineBufferHoldMs = appended(f.engineBufferHoldMs, *bufferHoldMs);
    if (sample(gapMs)) f.interInjectionGapMs = appended(f.interInjectionGapMs, *gapMs);
  });
}

void SessionHealthNotifier::recordStageLatency(const std::string& textPath, std::int64_t ms, const std::string& stage) {
  if (ms < 0) return;
  edit([&](SessionHealthStateFields& f) {
    // Stage and path share one key, stage first: stage "a" on path "b" is kept under "a|b".
    f.injectionStageLatencyMs = appendedUnder(f.injectionStageLatencyMs, toText(stage + "|" + textPath), ms);
  });
}

void SessionHealthNotifier::recordVoiceCommands(const std::vector<std::pair<std::string, bool>>& commands) {
  if (commands.empty()) return;
  edit([&](SessionHealthStateFields& f) {
    for (const auto& [name, success] : commands) {
      const Text key = toText(name);
      // Each turn reads the map the turn before left, so a command that is twice in the list
      // counts twice. A failed one counts as invoked and as failed.
      f.voiceCommandInvokedByAction = incremented(f.voiceCommandInvokedByAction, key);
      if (!success) f.voiceCommandFailedByAction = incremented(f.voiceCommandFailedByAction, key);
    }
  });
}

void SessionHealthNotifier::recordBpeRequest(std::int64_t latencyMs, bool succeeded, bool applied) {
  // Works on the fields directly, not through edit() and recordFailure(), so that the request and
  // its failure reach the listeners as one record.
  SessionHealthStateFields f = state_.fields();
  if (latencyMs >= 0) f.bpeClientLatencyMs = appended(f.bpeClientLatencyMs, latencyMs);
  ++f.bpeClientRequestCount;
  if (!succeeded) {
    // applied matters only for a request that succeeded, so a failed request is never counted as a
    // failed apply as well.
    ++f.bpeClientFailedCount;
  } else if (!applied) {
    ++f.bpeClientApplyFailedCount;
  }
  SessionHealthState next(std::move(f));
  // withFailure takes a whole record, so the failure is added after the request counters are in
  // place.
  if (!succeeded) {
    next = withFailure(next, "bpe_request_failed");
  } else if (!applied) {
    next = withFailure(next, "bpe_apply_failed");
  }
  publish(std::move(next));
}

}  // namespace app
