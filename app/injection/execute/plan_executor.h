#pragma once
// PlanExecutor carries out an injection plan in the focused field. The plan
// walk gathers consecutive text into one write, runs the seam rules at every
// boundary between typed text, spoken marks and actions, deletes the
// look-back text of commands that began in an earlier commit, runs the
// marks and actions, and builds the result from everything it wrote. The
// fast path writes a plan of typed text only in one insertText.
//
// One execution at a time, on the UI thread. Every await is a point where
// the user may type, so a read is dropped after each change and later
// rules read the field again. Log lines carry the tag
// "TextInjectionOrchestrator" and print lengths, offsets, flags and command
// names, never field or dictated text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/execute/plan_execution.h"
#include "app/injection/execute/seam_rules.h"
#include "app/injection/plan/injection_plan.h"
#include "app/store/records/placeholder_records.h"

namespace app {

class InjectionOperations;
class Scheduler;
class TranscriptEditLog;
class VoiceCommandPort;

class PlanExecutor final : public PlanExecution {
 public:
  struct Dependencies {
    InjectionOperations& operations;
    VoiceCommandPort& voice;
    TranscriptEditLog& editLog;
    // The pause after the text before a spoken break.
    Scheduler& scheduler;
    // The engine runs the "ASSEMBLY_SYNC" recognition mode.
    std::function<bool()> syncSliceMode = [] { return false; };
    // The macro the placeholder side tracks in the field, if any.
    std::function<std::optional<PlaceholderSession>()> trackedMacro = [] {
      return std::optional<PlaceholderSession>();
    };
  };

  // The text before a spoken paragraph, line or section break settles this
  // long before the break is typed.
  static constexpr std::chrono::milliseconds kBreakSettle{150};
  // The caret window a rule reads when no read is at hand.
  static constexpr std::int64_t kRuleWindowChars = 256;

  explicit PlanExecutor(Dependencies deps);

  QCoro::Task<InjectionResult> executePlan(InjectionPlan plan, Text commitId, std::optional<FocusedTextInfo> focus,
                                           bool preplanLastWasNewline) override;
  QCoro::Task<FastPathWrite> injectTextOnlyFastPath(InjectionPlan plan, std::optional<FocusedTextInfo> read,
                                                    Text commitId, bool preplanLastWasNewline) override;

  // Deletes an action's look-back text (falling back to the text without
  // its trailing white space, and for the Tab commands to the newest ledger
  // window); the characters deleted, 0 when it could not.
  QCoro::Task<std::int64_t> deleteActionLookback(VoiceCommandAction action, std::int64_t count,
                                                 std::optional<Text> lookbackText);
  // Deletes `text` where the newest ledger window wrote it, when the field
  // still holds it there.
  QCoro::Task<bool> deleteLookbackFromRecentWindow(Text text);

  // Whether the first text of a plan after a line break loses its leading
  // white space: the plan began after a break and the live caret stands at
  // a line start (or there is no read to say otherwise).
  static bool trimFirstSegmentAfterNewline(bool preplanLastWasNewline, const std::optional<FocusedTextInfo>& read);

 private:
  struct Execution;
  // How a step of the walk ended: a result that ends the execution, or the
  // walk ends with the result built so far.
  struct Step {
    std::optional<InjectionResult> result;
    bool endWalk = false;
  };
  struct Flush {
    // The write failed: the execution ends with this.
    std::optional<InjectionResult> failed;
    // A non-empty text went in.
    bool written = false;
    // The seam rules left nothing to write.
    bool preparedEmpty = false;
  };

  QCoro::Task<Step> runDeferredText(Execution& run, const DeferredTextSegment& segment);
  QCoro::Task<Step> runPunctuation(Execution& run, const PunctuationSegment& segment, std::size_t index);
  QCoro::Task<Step> runAction(Execution& run, const ActionSegment& segment, std::size_t index, std::size_t count);
  // Writes the pending text after the seam rules.
  QCoro::Task<Flush> flushPending(Execution& run);
  QCoro::Task<std::optional<InjectionResult>> finalFlush(Execution& run, const InjectionPlan& plan);
  QCoro::Task<std::optional<InjectionResult>> writePrepared(Execution& run, Text prepared);
  QCoro::Task<InjectionResult> finish(Execution& run, Text commitId);
  // The cached read, taking a caret-window read when there is none.
  QCoro::Task<std::optional<FocusedTextInfo>> cachedRead(Execution& run);
  // A failed result that still carries everything written before the
  // failure, with a read of the field as it was left.
  QCoro::Task<InjectionResult> failedWithWritten(const Execution& run, Text error, std::optional<Text> failureReason);
  void logInsertFailure(const Failure& failure, std::string_view operation) const;
  std::string datasourceName() const;
  void debug(const std::string& message) const;
  void warning(const std::string& message) const;

  Dependencies deps_;
  SeamRules seams_;
};

}  // namespace app
