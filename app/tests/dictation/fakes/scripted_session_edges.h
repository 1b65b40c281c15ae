/*
 * Records what a session asks of its history, scratchpad, overlay, edit modes and in-app target,
 * and answers with values the test sets. The scratchpad, overlay and edit fakes write to a list of
 * calls passed in by reference, so when they share one list a test can check the order across them
 * as a single sequence of strings. The history and in-app fakes keep lists of their own, which
 * show content but not order relative to the others. Hooks and a gate let a test act in the middle
 * of a call.
 */
#pragma once
// Scripted forms of what the end of a session uses: the history records
// what was saved and answers with the failure the test sets; the edges
// and edit modes write what they were asked into the shared list of calls.
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/dictation/commit_path_seams.h"
#include "app/dictation/session_end_seams.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/dictation/fakes/scripted_dictation_services.h"

namespace app::test {

class RecordingSessionRecords final : public SessionRecords {
 public:
  std::vector<SessionHistoryRecord> saved;
  // Stays set across saves, so each save fails until the test clears it.
  std::optional<std::string> failWith;
  std::vector<std::string> diagnostics;
  std::vector<SessionHealthState> diagnosed;
  std::vector<std::optional<DiagnosticResultSummary>> systemChecks;
  std::vector<std::string> turnLifecycles;
  std::vector<std::string> completed;
  // "<session> <characters> chars <duration>ms <words> words".
  std::vector<std::string> summaries;
  int reloads = 0;
  QCoro::Task<Outcome<Unit>> saveDareduziv(SessionHistoryRecord record) override {
    // Returns before the record is stored, so saved holds successful saves and nothing else.
    if (failWith) co_return makeFailure<ServerFailure>(*failWith);
    saved.push_back(std::move(record));
    co_return Unit{};
  }
  // The ids a failed save keeps for later.
  std::set<std::string> keptLocally;
  // Answers from the ids the test put in the set; a failed save does not add its id by itself.
  bool keptForLater(const std::string& sessionId) override { return keptLocally.contains(sessionId); }
  void reloadHistoryList() override { ++reloads; }
  void maybeShowRatingNudge(std::int64_t, const std::string&, std::int64_t) override {}
  void trackDareduzivCompleted(std::int64_t durationMs, std::int64_t words) override {
    completed.push_back(std::to_string(durationMs) + "ms " + std::to_string(words) + " words");
  }
  void trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs, const std::string& sessionId,
                           const SessionStats&, std::int64_t words) override {
    summaries.push_back(sessionId + " " + std::to_string(characterCount) + " chars " + std::to_string(durationMs) +
                        "ms " + std::to_string(words) + " words");
  }
  void sendSessionDiagnostics(const std::string& sessionId, const SessionHealthState& health,
                              const std::optional<DiagnosticResultSummary>& systemCheck) override {
    // A missing word count is written as -1, which keeps it apart from a real count of 0: session
    // d1 without a count gives "d1 words=-1".
    diagnostics.push_back(sessionId + " words=" + std::to_string(health->wordCount.value_or(-1)));
    diagnosed.push_back(health);
    systemChecks.push_back(systemCheck);
  }
  void sendTurnLifecycle(const JsonMap& flags, const std::vector<JsonMap>& rows,
                         const std::string& sessionId) override {
    // The rows are reduced to their number while the flags are dumped in full, so an expectation
    // depends on the serialised flags but not on what the rows contain.
    turnLifecycles.push_back(sessionId + " " + std::to_string(rows.size()) + " rows " + flags.get().dump());
  }
};

class ScriptedScratchpadEdges final : public ScratchpadSessionEdges {
 public:
  explicit ScriptedScratchpadEdges(Calls& calls) : calls_(calls) {}
  bool padTarget = false;
  // The call of this name throws after it is recorded.
  std::string throwAt;
  void onSessionStopped() override { record("pad session stopped"); }
  void endSessionCapture() override { record("pad end capture"); }
  void discardOnCancel() override { record("pad discard"); }
  QCoro::Task<> reshowPadAfterSession() override {
    // Goes straight to the list without record, so throwAt has no effect here or on the resend.
    calls_.push_back("pad reshow");
    co_return;
  }
  void resendPadToOverlay() override { calls_.push_back("pad resend"); }
  bool padTargetOn() const override { return padTarget; }

 private:
  void record(const std::string& call) {
    // Recorded first, so the failing call still appears in the list. The match is on the whole
    // text: with throwAt set to "pad discard", a cancel is recorded and then throws "pad discard
    // failed".
    calls_.push_back(call);
    if (call == throwAt) throw std::runtime_error(call + " failed");
  }

  // Not owned: the list must outlive this object.
  Calls& calls_;
};

class ScriptedOverlayEdges final : public OverlaySessionEdges {
 public:
  explicit ScriptedOverlayEdges(Calls& calls) : calls_(calls) {}
  // When set, the next hide waits here.
  ManualGate* holdHide = nullptr;
  QCoro::Task<> hideOverlay(std::chrono::milliseconds delay) override {
    calls_.push_back("overlay hide after " + std::to_string(delay.count()) + "ms");
    // Taking the gate also clears it, so one hide waits and a following hide passes through, even
    // while the first is still held. The call is already in the list by then.
    if (ManualGate* gate = std::exchange(holdHide, nullptr)) {
      auto waiting = gate->wait();
      co_await waiting;
    }
  }
  QCoro::Task<Outcome<Unit>> showProcessingAfterRecording(std::string label) override {
    calls_.push_back("overlay processing after recording " + label);
    co_return Unit{};
  }

 private:
  Calls& calls_;
};

class ScriptedEditModes final : public SessionEditModes {
 public:
  explicit ScriptedEditModes(Calls& calls) : calls_(calls) {}
  // Runs inside a contextual edit (the test sets the outcome).
  std::function<void()> duringEdit;
  QCoro::Task<> runFlowCommand(std::string text, std::int64_t) override {
    calls_.push_back("flow fill " + text);
    co_return;
  }
  QCoro::Task<> runContextualEdit(std::string text, std::int64_t) override {
    calls_.push_back("contextual edit " + text);
    // Runs once the call is recorded and before the task completes, so an outcome set here is in
    // place when the awaiting code goes on.
    if (duringEdit) duringEdit();
    co_return;
  }
  void skipFlowFill(std::int64_t) override { calls_.push_back("flow fill skipped"); }
  QCoro::Task<> takeFlowCommit(std::string text) override {
    calls_.push_back("flow box " + text);
    co_return;
  }
  QCoro::Task<> takeInstructionCommit(std::string text) override {
    calls_.push_back("instruction " + text);
    co_return;
  }
  void onSessionEndLearning() override { calls_.push_back("learning session-end"); }

  // The voice triggers of a typed commit; `onActivateFlow` is what attaching
  // Flow does (the test sets it).
  std::function<void()> onActivateFlow;
  void activateFlow() override {
    calls_.push_back("activate flow");
    if (onActivateFlow) onActivateFlow();
  }
  void recordMacroInsertion(std::optional<PlaceholderSession> snapshot, bool) override {
    // Tells whether a snapshot came with the insertion; its fields and the flag are not recorded.
    calls_.push_back(snapshot ? "macro with fields" : "macro");
  }
  void dropPendingMacroSnapshot() override { calls_.push_back("drop macro snapshot"); }
  void applyEditByVoice() override { calls_.push_back("apply edit"); }

  // What the starts find (the test sets it) and did.
  std::optional<PlaceholderSession> pendingStartFlow;
  bool rerun = false;
  bool activatesFromContext = false;
  int startResets = 0;
  // Counted apart from the list of calls, so resets do not show up in ordered expectations.
  void onSessionStartReset() override { ++startResets; }
  std::optional<PlaceholderSession> takePendingStartFlow() override {
    // Hands the session over once: the member is emptied as it is returned, so a second take gets
    // nullopt.
    return std::exchange(pendingStartFlow, std::nullopt);
  }
  bool hasRerunSession() const override { return rerun; }
  void clearRerunSession() override { rerun = false; }
  QCoro::Task<bool> activateFlowFromContext() override {
    calls_.push_back("flow from context");
    co_return activatesFromContext;
  }
  void resumeStartFlow(PlaceholderSession, std::string heard) override { calls_.push_back("flow resumed " + heard); }

 private:
  Calls& calls_;
};

class ScriptedInAppTarget final : public InAppTextTarget {
 public:
  bool handler = false;
  bool isActive = false;
  std::int64_t cutoff = 0;
  std::vector<std::string> delivered;
  bool hasHandler() const override { return handler; }
  bool active() const override { return isActive; }
  std::int64_t cutoffMs() const override { return cutoff; }
  bool deliverCommit(const std::string& text, std::int64_t) override {
    // Stored even when the answer is false, so delivered lists attempts rather than accepted
    // commits. The answer follows handler, not isActive.
    delivered.push_back(text);
    return handler;
  }
};

}  // namespace app::test
