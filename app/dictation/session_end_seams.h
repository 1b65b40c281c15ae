#pragma once
// What the end of a dictation session uses of the features around the
// controller: the dictation history and what follows a save, the usage
// analytics, the scratchpad's and the overlay's session edges, the two
// edit modes that finish a session (Flow fill, contextual edit) and
// passive learning at the session's end. Each has a null form here, which
// the program uses until the feature is there; tests script them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/session_health_records.h"
#include "app/store/records/session_stats_records.h"
#include "app/store/records/system_check_records.h"
#include "app/store/records/time_point.h"

namespace app {

// One finished dictation as the history stores it.
struct SessionHistoryRecord {
  std::string sessionId;
  std::string text;
  TimePoint startedAt;
  std::int64_t durationMs = 0;
  std::int64_t wordCount = 0;
  std::optional<SessionStats> stats;
};

// The rating nudge a finished session may earn.
class SessionRatingNudge {
 public:
  virtual ~SessionRatingNudge() = default;
  virtual void maybeShowForSession(std::int64_t durationMs, const std::string& sessionId, std::int64_t words) = 0;
};

// The usage events a finished session sends.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  // The usage event of a stopped or auto-stopped session.
  virtual void trackDareduzivCompleted(std::int64_t durationMs, std::int64_t words) = 0;
  // The engine's counters of a session that produced text, once per session.
  virtual void trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs, const std::string& sessionId,
                                   const SessionStats& stats, std::int64_t words) = 0;
  // The session's diagnostics record, sent once per finished session, with
  // the latest system check's summary when one is known.
  virtual void sendSessionDiagnostics(const std::string& sessionId, const SessionHealthState& health,
                                      const std::optional<DiagnosticResultSummary>& systemCheck) = 0;
  // The session's per-turn timing rows with the session's rollout flags.
  virtual void sendTurnLifecycle(const JsonMap& flags, const std::vector<JsonMap>& rows,
                                 const std::string& sessionId) = 0;
};

// The end of a session as the history keeps it, with its usage events.
class SessionRecords : public SessionEvents {
 public:
  virtual QCoro::Task<Outcome<Unit>> saveDareduziv(SessionHistoryRecord record) = 0;
  // Whether a session whose save failed is kept on this machine, to be
  // posted once the server takes it.
  virtual bool keptForLater(const std::string& sessionId) = 0;
  // After a successful save.
  virtual void reloadHistoryList() = 0;
  virtual void maybeShowRatingNudge(std::int64_t durationMs, const std::string& sessionId, std::int64_t words) = 0;
};

// Where the latest system check's summary can be read (the onboarding and
// the settings runs each keep their own).
class SystemCheckSummarySource {
 public:
  virtual ~SystemCheckSummarySource() = default;
  virtual bool hasSummary() const = 0;
  // May throw.
  virtual DiagnosticResultSummary summary() const = 0;
};

class ScratchpadSessionEdges {
 public:
  virtual ~ScratchpadSessionEdges() = default;
  virtual void onSessionStopped() = 0;
  virtual void endSessionCapture() = 0;
  virtual void discardOnCancel() = 0;
  virtual QCoro::Task<> reshowPadAfterSession() = 0;
  virtual void resendPadToOverlay() = 0;
  // Dictation goes into the scratchpad pad instead of the focused field.
  virtual bool padTargetOn() const = 0;
};

class OverlaySessionEdges {
 public:
  virtual ~OverlaySessionEdges() = default;
  virtual QCoro::Task<> hideOverlay(std::chrono::milliseconds delay) = 0;
  // Keeps the recording display up a moment before the processing label.
  virtual QCoro::Task<Outcome<Unit>> showProcessingAfterRecording(std::string label) = 0;
};

// The edit modes that take a session's text instead of typing it.
class SessionEditModes {
 public:
  virtual ~SessionEditModes() = default;
  // A Flow fill with the session's text, for the stop of generation `gen`.
  virtual QCoro::Task<> runFlowCommand(std::string text, std::int64_t generation) = 0;
  virtual QCoro::Task<> runContextualEdit(std::string text, std::int64_t generation) = 0;
  // "cancel flow" arrived while the stop drained.
  virtual void skipFlowFill(std::int64_t generation) = 0;
  // A commit's text routed to the Flow box or to the edit instruction.
  virtual QCoro::Task<> takeFlowCommit(std::string text) = 0;
  virtual QCoro::Task<> takeInstructionCommit(std::string text) = 0;
  // Passive learning hears that a session ended; may throw.
  virtual void onSessionEndLearning() = 0;

  // What a session start asks, in its order. The start's reset drops the
  // newest fill's and edit's undo records.
  virtual void onSessionStartReset() = 0;
  // The macro of a "start flow" that landed after the last release, taken
  // (a cancel drops it the same way).
  virtual std::optional<PlaceholderSession> takePendingStartFlow() = 0;
  // The macro of the last fill, kept for a re-run by the next Flow start.
  virtual bool hasRerunSession() const = 0;
  virtual void clearRerunSession() = 0;
  // A Flow start attaches the re-run macro, a selection's {{label}} tokens
  // or the placeholder service's macro: true when attached or the
  // selection was refused.
  virtual QCoro::Task<bool> activateFlowFromContext() = 0;
  // A start resuming a "start flow" heard after release attaches its macro;
  // `heard` is what was said for it since (may be empty).
  virtual void resumeStartFlow(PlaceholderSession macro, std::string heard) = 0;

  // The voice triggers of a typed commit: Flow asked for, and a macro
  // inserted (`snapshot` is the tracked macro then; `matched`: the
  // inserted macro is one of the user's list). Nothing by default.
  virtual void activateFlow() {}
  virtual void recordMacroInsertion(std::optional<PlaceholderSession> /*snapshot*/, bool /*matched*/) {}
  virtual bool hasPendingMacroSnapshot() const { return false; }
  // A contextual edit took the session: the snapshot kept for a Flow goes.
  virtual void dropPendingMacroSnapshot() {}
  // "apply edit" heard: the session stops and its instruction is applied.
  virtual void applyEditByVoice() {}
};

// The null forms' overrides are plain functions over parameterless
// coroutines: g++ 12 mishandles a coroutine's unnamed parameters.
inline QCoro::Task<Outcome<Unit>> doneOutcome() { co_return Unit{}; }
inline QCoro::Task<> doneTask() { co_return; }
inline QCoro::Task<bool> doneFalse() { co_return false; }

// Nothing is stored; the rating nudge, when there is one, is asked.
class NullSessionRecords final : public SessionRecords {
 public:
  explicit NullSessionRecords(std::shared_ptr<SessionRatingNudge> nudge = nullptr) : nudge_(std::move(nudge)) {}
  QCoro::Task<Outcome<Unit>> saveDareduziv(SessionHistoryRecord) override { return doneOutcome(); }
  bool keptForLater(const std::string&) override { return false; }
  void reloadHistoryList() override {}
  void maybeShowRatingNudge(std::int64_t durationMs, const std::string& sessionId, std::int64_t words) override {
    if (nudge_) nudge_->maybeShowForSession(durationMs, sessionId, words);
  }
  void trackDareduzivCompleted(std::int64_t, std::int64_t) override {}
  void trackSessionSummary(std::int64_t, std::int64_t, const std::string&, const SessionStats&,
                           std::int64_t) override {}
  void sendSessionDiagnostics(const std::string&, const SessionHealthState&,
                              const std::optional<DiagnosticResultSummary>&) override {}
  void sendTurnLifecycle(const JsonMap&, const std::vector<JsonMap>&, const std::string&) override {}

 private:
  std::shared_ptr<SessionRatingNudge> nudge_;
};

class NullScratchpadSessionEdges final : public ScratchpadSessionEdges {
 public:
  void onSessionStopped() override {}
  void endSessionCapture() override {}
  void discardOnCancel() override {}
  QCoro::Task<> reshowPadAfterSession() override { return doneTask(); }
  void resendPadToOverlay() override {}
  bool padTargetOn() const override { return false; }
};

class NullOverlaySessionEdges final : public OverlaySessionEdges {
 public:
  QCoro::Task<> hideOverlay(std::chrono::milliseconds) override { return doneTask(); }
  QCoro::Task<Outcome<Unit>> showProcessingAfterRecording(std::string) override { return doneOutcome(); }
};

class NullSessionEditModes final : public SessionEditModes {
 public:
  QCoro::Task<> runFlowCommand(std::string, std::int64_t) override { return doneTask(); }
  QCoro::Task<> runContextualEdit(std::string, std::int64_t) override { return doneTask(); }
  void skipFlowFill(std::int64_t) override {}
  QCoro::Task<> takeFlowCommit(std::string) override { return doneTask(); }
  QCoro::Task<> takeInstructionCommit(std::string) override { return doneTask(); }
  void onSessionEndLearning() override {}
  void onSessionStartReset() override {}
  std::optional<PlaceholderSession> takePendingStartFlow() override { return std::nullopt; }
  bool hasRerunSession() const override { return false; }
  void clearRerunSession() override {}
  QCoro::Task<bool> activateFlowFromContext() override { return doneFalse(); }
  void resumeStartFlow(PlaceholderSession, std::string) override {}
};

}  // namespace app
