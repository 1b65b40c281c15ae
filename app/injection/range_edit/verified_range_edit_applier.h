#pragma once
// VerifiedRangeEditApplier rewrites ranges of text that already stand in
// the focused field of another program: it writes only into a selection it
// has verified, checks that the write took, puts the caret back and tells
// the recent edit ledger what changed. While nothing has been written a
// failed attempt restores the baseline selection, so a failed apply leaves
// the field as it found it. Every apply runs as one coordinated edit
// "rangeApply[<label>]", and every log line (tag "VerifiedRangeEditApplier")
// begins with the label; lines carry offsets, lengths and flags, text only
// as debug previews. UI thread only.
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dictation/text_field_seams.h"
#include "app/injection/range_edit/range_apply_records.h"

namespace app {

class EditCoordinator;
class LoggingService;
class RecentEditLedger;
class Scheduler;
class TextAutomation;

// One apply under way: its selection steps (reads, tags, log lines), what
// it wrote and where the edited text now lies.
struct RangeApplyRun {
  RangeSelection& selection;
  const RangeApplyOptions& options;
  // As written (extended), by ascending start.
  std::vector<RangeEdit> written{};
  std::int64_t delta = 0;
  std::optional<FocusedTextInfo> refreshed{};
  // The text bounds after the edits and the edited range in them.
  OffsetRange bounds{};
  OffsetRange edited{};
  std::int64_t predictedEnd = 0;
  // How far the host's end of the replacement lies from the predicted one.
  std::int64_t liveEndOffset = 0;

  const FocusedTextInfo& baseline() const { return selection.baseline(); }
  RangeApplyTags& tags() const { return selection.tags(); }
};

// The text of `info` over the span with the edits (ascending) spliced in.
Text applyEditsToText(const std::vector<RangeEdit>& edits, OffsetRange span, const FocusedTextInfo& info);

class VerifiedRangeEditApplier final : public RangeEditApplication {
 public:
  struct Deps {
    const TextAutomation& automation;
    RecentEditLedger& ledger;
    EditCoordinator& coordinator;
    LoggingService& logging;
    // The selection steps' short waits.
    Scheduler& scheduler;
  };
  explicit VerifiedRangeEditApplier(Deps deps) : deps_(deps) {}

  // Never throws; an empty list is the empty failure without taking the
  // coordinator.
  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo baselineInfo, Text label,
                                           RangeApplyOptions options) override;

  // Records the applied edits (ascending, as written) as one ledger window;
  // none when the ledger keeps nothing.
  std::optional<RecentEditWindow> recordAppliedEdits(const std::vector<RangeEdit>& appliedEdits,
                                                     const FocusedTextInfo& baselineInfo,
                                                     const std::optional<FocusedTextInfo>& refreshedInfo,
                                                     RecentEditSource source,
                                                     std::optional<std::int64_t> liveEnd) const;

 private:
  QCoro::Task<Outcome<RangeApplyResult>> body(std::vector<RangeEdit> edits, const FocusedTextInfo& baseline,
                                              const Text& label, const RangeApplyOptions& options);
  QCoro::Task<RangeApplyResult> applyVerified(std::vector<RangeEdit> edits, RangeApplyRun& run);
  QCoro::Task<> undoAttempt(RangeApplyRun& run, const std::optional<OffsetRange>& baselineSelection);
  void rebaseLiveEnd(RangeApplyRun& run, OffsetRange span);
  QCoro::Task<std::optional<OffsetRange>> keepSelection(RangeApplyRun& run, const SelectionToKeep& keep);
  RangeApplyResult finish(RangeApplyRun& run, std::vector<RangeEdit> applied, bool success) const;

  Deps deps_;
};

}  // namespace app
