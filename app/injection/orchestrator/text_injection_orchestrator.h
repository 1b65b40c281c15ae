#pragma once
// TextInjectionOrchestrator: the one road by which dictated text reaches
// the focused field. For each commit it reads the field, plans the commit,
// checks that the caret did not move while it planned (planning again when
// it did), restores the caret to the session's tail when it drifted, writes
// the plan (the fast path for plain text, the plan walk otherwise), records
// the written window in the recent edit ledger and times each stage. Commit
// intake runs each injection as one coordinated edit labelled
// "commit[<id>]" and keeps the turn bookkeeping that turn reconcile needs.
//
// At a turn's end the engine's final text replaces what the turn's commits
// typed: the reconcile finds the turn's provisional text in a read of the
// field, plans the final into it (the full-text merge, or the words-only
// reconciler), writes it through the verified range applier and logs one
// outcome line per turn; a final that is a command or a macro trigger is
// replayed instead (TurnCommandReplay). Each runs as one coordinated edit
// "turnReconcile[<turn>]".
//
// Ordinary failures come back as failed results, never as throws. The
// one-shot skip of a leading space is read once per commit: a replan starts
// from the same value, and a commit that wrote nothing puts it back.
//
// UI thread only; callers serialise injections (the dictation work queue),
// so it holds no lock of its own. Log lines carry the tag
// "TextInjectionOrchestrator" and print lengths, offsets, flags and labels,
// never field or dictated text.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/text_field_seams.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/execute/plan_execution.h"
#include "app/injection/orchestrator/planning_handoff.h"
#include "app/injection/orchestrator/scoped_range_edits.h"
#include "app/injection/orchestrator/tail_restore.h"
#include "app/injection/plan/injection_planner.h"
#include "app/injection/reconcile/turn_command_replay.h"
#include "app/injection/reconcile/turn_reconcile_records.h"
#include "app/injection/turns/turn_bookkeeping.h"

namespace app {

class EditCoordinator;
class LoggingService;
class RecentEditLedger;
class TranscriptProcessor;
class VoiceCommandPort;

class TextInjectionOrchestrator final : public InjectionOrchestration {
 public:
  using Stopwatch = std::function<std::chrono::steady_clock::time_point()>;
  // Whole milliseconds per stage, in the order the stages ran.
  using StageDurations = std::vector<std::pair<Text, std::int64_t>>;

  struct Dependencies {
    const TextAutomation& automation;
    TranscriptProcessor& transcript;
    RecentEditLedger& ledger;
    EditCoordinator& coordinator;
    InjectionPlanner& planner;
    InjectionOperations& operations;
    PlanExecution& execution;
    // The edit log the planner writes into.
    TranscriptEditLog& editLog;
    LoggingService& logging;
    // The verified range writes of turn reconcile.
    RangeEditApplication& rangeEdits;
    // The command and macro matching of a turn's final text.
    VoiceCommandPort& voice;
    // The placeholder service tracks an inserted macro.
    std::function<bool()> macroTracked = [] { return false; };
    Stopwatch stopwatch = [] { return std::chrono::steady_clock::now(); };
  };

  // The caret window of every read of an injection.
  static constexpr std::int64_t kReadWindow = 512;

  explicit TextInjectionOrchestrator(Dependencies deps);
  TextInjectionOrchestrator(const TextInjectionOrchestrator&) = delete;
  TextInjectionOrchestrator& operator=(const TextInjectionOrchestrator&) = delete;

  // Commit intake.
  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<SessionTurn> turn,
                                                List<std::int64_t> commandPositions) override;
  bool dropLateCommitForReconciledTurn(const SessionTurn& turn, const Text& commitId) override;
  // The turn's reconcile: the skips of a disqualified turn and of one
  // without tracked commits, then the coordinated edit
  // "turnReconcile[<turn>]". The change of document length written (0 for
  // every skip, refusal, no-op and plain failure); a failure for an
  // unconfirmed write (the turn is closed) or a body that threw.
  QCoro::Task<Outcome<std::int64_t>> finalizeTurnReplace(List<Macro> macros, Text text, SessionTurn turn,
                                                         bool wordsOnly) override;
  void sealTurn(const SessionTurn& turn) override;
  TranscriptEditLog& transcriptEditLog() override { return deps_.editLog; }

  // The session's turns start afresh, and every other session's but those
  // in `draining` are forgotten.
  void startSessionTurns(const Text& session, const std::vector<Text>& draining);
  // The bookkeeping of the session's turns (made at its first use).
  TurnBookkeeping& turns(const Text& session = {}) { return *turnsOf(session); }
  TurnCommandReplay& replay() { return replay_; }

  // The coordinated body of a reconcile: the ledger's range of the turn,
  // then applyTurnReconcile; the turn is released and the report logged
  // however it ends. `turns` is the bookkeeping of the turn's session.
  QCoro::Task<std::int64_t> runTurnReconcile(TurnBookkeeping& turns, List<Macro> macros, Text finalText,
                                             std::int64_t turnOrder, bool wordsOnly);
  // Reads the field, anchors the turn's provisional text, replays a command
  // or plans and writes the final. Fills `report`, which the caller keeps
  // alive until the task ends.
  QCoro::Task<std::int64_t> applyTurnReconcile(TurnBookkeeping& turns, List<Macro> macros, Text finalText,
                                               TurnReconcileReport& report, std::int64_t rangeEnd,
                                               std::int64_t rangeStart, std::int64_t turnOrder, bool wordsOnly);
  // Where the turn's provisional text stands in the read; none (logged as a
  // refusal) when the ledger no longer knows the text, or it is not near
  // its tracked range.
  std::optional<TurnRangeAnchor> reanchorTurnRange(const TurnBookkeeping& turns, const FocusedTextInfo& info,
                                                   std::int64_t end, std::int64_t start, std::int64_t turnOrder);
  void logTurnReconcileOutcome(const TurnReconcileReport& report) const;

  // The inject entry: one commit's text into the focused field.
  QCoro::Task<InjectionResult> inject(Text text, Text boundaryKind, List<Macro> macros, Text commitId = {},
                                      std::vector<std::int64_t> commandPositions = {});

  // Runs one stage and stores its whole milliseconds under `stage`, also
  // when the body throws (the error then passes on unchanged).
  template <class T>
  QCoro::Task<T> timeStage(Text stage, StageDurations& stages, std::function<QCoro::Task<T>()> body);

  QCoro::Task<PlanningHandoff> verifyPlanningHandoff(std::vector<std::int64_t> commandPositions, List<Macro> macros,
                                                     InjectionPlan plan, std::optional<FocusedTextInfo> planningRead,
                                                     bool preplanLastWasNewline, Text text, CommitSpacing spacing);
  // The result with the window of what it wrote in the ledger. A failed
  // result that wrote part of its text gets that part's window too.
  InjectionResult recordInjectedWindow(InjectionResult result, const std::optional<FocusedTextInfo>& before,
                                       const Text& boundaryKind, const Text& commitId, const Text& writtenText,
                                       std::int64_t insertionOffset = 0);
  // The plan walk; an unconfirmed write becomes a failed result with the
  // reason "text_write_unverified".
  QCoro::Task<InjectionResult> executePlanSafely(InjectionPlan plan, Text commitId, bool preplanLastWasNewline,
                                                 std::optional<FocusedTextInfo> focus = std::nullopt);

  // The read is precise enough to compare carets.
  static bool hasPreciseCaret(const std::optional<FocusedTextInfo>& read);
  // The failure is an unconfirmed write.
  static bool isUnverified(const Failure& failure);

 private:
  QCoro::Task<InjectionResult> injectStages(Text text, Text boundaryKind, List<Macro> macros, Text commitId,
                                            std::vector<std::int64_t> commandPositions, StageDurations& stages,
                                            CommitSpacing& spacing);
  QCoro::Task<InjectionResult> injectAfterMacro(InjectionPlan plan, Text text, Text commitId,
                                                bool preplanLastWasNewline, StageDurations& stages);
  QCoro::Task<Outcome<InjectionResult>> injectAsEdit(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                     std::vector<std::int64_t> commandPositions);
  // The context a plan is made against; a usable read re-bases the
  // session on it first.
  TextContext planningContext(const std::optional<FocusedTextInfo>& read);
  QCoro::Task<std::optional<FocusedTextInfo>> readRound();
  // Logs "<operation> body threw: <error>" with its trace and gives the
  // failure "<label>: <error>".
  FailurePtr bodyThrew(std::string_view operation, std::string code, const Text& label,
                       const std::exception_ptr& error);
  QCoro::Task<Outcome<std::int64_t>> reconcileAsEdit(std::shared_ptr<TurnBookkeeping> turns, List<Macro> macros,
                                                     Text finalText, std::int64_t turnOrder, bool wordsOnly,
                                                     EditScope scope);
  // Held by a reconcile in flight too, so that a session forgotten
  // meanwhile leaves it its bookkeeping.
  std::shared_ptr<TurnBookkeeping> turnsOf(const Text& session);

  void debug(const std::string& line) const;
  void info(const std::string& line) const;
  void warning(const std::string& line, LogDetails details = {}) const;

  Dependencies deps_;
  // Each session's turns, with their stretch of the ledger's turn keys.
  std::map<Text, std::shared_ptr<TurnBookkeeping>> sessionTurns_;
  std::int64_t sessionsSeen_ = 0;
  TailRestore tailRestore_;
  ScopedRangeEdits rangeEdits_;
  TurnCommandReplay replay_;
};

template <class T>
QCoro::Task<T> TextInjectionOrchestrator::timeStage(Text stage, StageDurations& stages,
                                                    std::function<QCoro::Task<T>()> body) {
  const auto started = deps_.stopwatch();
  const auto store = [&] {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(deps_.stopwatch() - started);
    stages.emplace_back(stage, elapsed.count());
  };
  std::exception_ptr error;
  try {
    T value = co_await body();
    store();
    co_return std::move(value);
  } catch (...) {
    error = std::current_exception();
  }
  store();
  std::rethrow_exception(error);
}

}  // namespace app
