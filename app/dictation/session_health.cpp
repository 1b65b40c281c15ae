/*
 * Keeps the session's health record by replacing it whole: a setter copies the fields, changes the
 * copy and publishes a new record built from it. withFailure and withStopToFinal do the same
 * without publishing, so a caller can chain them and tell the listeners once.
 */
#include "app/dictation/session_health.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace app {
namespace {

// Integer division drops the rest: 1999 microseconds become 1 ms.
std::int64_t wholeMs(std::chrono::microseconds duration) { return duration.count() / 1000; }

}  // namespace

SessionHealthState withFailure(const SessionHealthState& state, const std::string& reason) {
  SessionHealthStateFields fields = state.fields();
  const Text key = toText(reason);
  const std::int64_t* count = fields.failureBreakdown.find(key);
  std::vector<std::pair<Text, std::int64_t>> entries(fields.failureBreakdown.begin(), fields.failureBreakdown.end());
  // The new pair goes in behind the old one for the same reason, so the count relies on Map
  // letting the later of two equal keys win.
  entries.emplace_back(key, (count ? *count : 0) + 1);
  fields.failureBreakdown = Map<Text, std::int64_t>(std::move(entries));
  ++fields.consecutiveFailures;
  // The maximum outlives the run: after three failures in a row it stays 3 when a clean commit
  // sets the run back to 0.
  fields.maxConsecutiveFailures = std::max(fields.maxConsecutiveFailures, fields.consecutiveFailures);
  return SessionHealthState(std::move(fields));
}

SessionHealthState withStopToFinal(const SessionHealthState& state, std::chrono::microseconds duration) {
  if (duration.count() < 0) return state;
  SessionHealthStateFields fields = state.fields();
  fields.stopToFinalMs = wholeMs(duration);
  return SessionHealthState(std::move(fields));
}

void SessionHealthNotifier::setTimeToStart(std::chrono::microseconds duration) {
  edit([&](SessionHealthStateFields& f) { f.timeToStartMs = wholeMs(duration); });
}
void SessionHealthNotifier::setTimeToAudioFeed(std::chrono::microseconds duration) {
  edit([&](SessionHealthStateFields& f) { f.timeToAudioFeedMs = wholeMs(duration); });
}
void SessionHealthNotifier::setTimeToPipelineStarted(std::chrono::microseconds duration) {
  edit([&](SessionHealthStateFields& f) { f.timeToPipelineStartedMs = wholeMs(duration); });
}
void SessionHealthNotifier::setTimeToSttConnected(std::chrono::microseconds duration) {
  edit([&](SessionHealthStateFields& f) { f.timeToSttConnectedMs = wholeMs(duration); });
}
// Overwrites the value at every call, unlike recordFirstInjection, so the caller must call it for
// the first token only.
void SessionHealthNotifier::recordFirstToken(std::chrono::microseconds sincePress) {
  edit([&](SessionHealthStateFields& f) { f.timeToFirstTokenMs = wholeMs(sincePress); });
}
void SessionHealthNotifier::addTranscriptChars(std::int64_t count) {
  edit([&](SessionHealthStateFields& f) {
    if (count > 0) f.transcriptCharsReceived += count;
  });
}

void SessionHealthNotifier::edit(const std::function<void(SessionHealthStateFields&)>& change) {
  SessionHealthStateFields fields = state_.fields();
  change(fields);
  publish(SessionHealthState(std::move(fields)));
}

void SessionHealthNotifier::publish(SessionHealthState next) {
  // Stored before the listeners run, so one that reads state() sees the new record.
  state_ = std::move(next);
  listeners_.notify(state_);
}

void SessionHealthNotifier::addAudioMsSent(std::int64_t ms) {
  if (ms <= 0) return;
  edit([&](SessionHealthStateFields& f) { f.audioMsSent += ms; });
}

}  // namespace app
