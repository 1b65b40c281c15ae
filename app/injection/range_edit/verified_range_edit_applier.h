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
class TextAutomation;

inline constexpr std::string_view kRangeApplyLogTag = "VerifiedRangeEditApplier";

// One apply as its selection and caret steps see it.
struct RangeApplyRun {
  Text label;
  const FocusedTextInfo& baseline;
  const RangeApplyOptions& options;
  RangeApplyTags tags{};
  // As written (extended), by ascending start.
  std::vector<RangeEdit> written{};
  std::int64_t delta = 0;
  std::optional<FocusedTextInfo> refreshed{};
  // The text bounds after the edits and the edited range in them.
  DocumentRange bounds{};
  DocumentRange edited{};
  // How far the host's end of the replacement lies from the predicted one.
  std::int64_t liveEndOffset = 0;
};

struct CaretRestoreAnswer {
  std::optional<std::int64_t> caret{};
  // The restore could not be verified: the apply fails, the edits stay.
  bool verificationFailed = false;
};

// The selection and caret steps an apply climbs for each edit and after
// the edits.
class RangeEditSteps {
 public:
  virtual ~RangeEditSteps() = default;
  // Selects the edit's range and proves the selection holds its text.
  virtual QCoro::Task<bool> selectRange(const RangeEdit& edit, RangeApplyRun& run) = 0;
  // A target-window read of [start, end] with the given context; none when
  // the read failed.
  virtual QCoro::Task<std::optional<FocusedTextInfo>> rereadRange(std::int64_t start, std::int64_t end,
                                                                  std::int64_t contextChars) = 0;
  virtual QCoro::Task<CaretRestoreAnswer> restoreCaretAfterEdits(RangeApplyRun& run) = 0;
  // Reads the field after a restore, logging what it found.
  virtual QCoro::Task<std::optional<FocusedTextInfo>> verifyRestore(RangeApplyRun& run, std::int64_t position,
                                                                    std::string reason, Text expectedText) = 0;
  // The range in post-edit coordinates (edits ascending, disjoint).
  virtual DocumentRange mapThroughEdits(DocumentRange range, const std::vector<RangeEdit>& edits) const = 0;
  // Equal once line breaks are unified and invisible marks dropped.
  virtual bool sameOnceNormalised(TextView actual, TextView expected) const = 0;
};

// The text of `info` over the span with the edits (ascending) spliced in.
Text applyEditsToText(const std::vector<RangeEdit>& edits, DocumentRange span, const FocusedTextInfo& info);

// The length of the paragraph break `text` begins with ("\r\n\r\n", else
// "\n\n", else "\r\r"), 0 when it begins with none.
std::int64_t leadingParagraphBreakLength(TextView text);

class VerifiedRangeEditApplier final : public RangeEditApplication {
 public:
  struct Deps {
    const TextAutomation& automation;
    RecentEditLedger& ledger;
    EditCoordinator& coordinator;
    RangeEditSteps& steps;
    LoggingService& logging;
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
  QCoro::Task<> undoAttempt(RangeApplyRun& run, const std::optional<DocumentRange>& baselineSelection);
  void rebaseLiveEnd(RangeApplyRun& run, DocumentRange span);
  QCoro::Task<std::optional<DocumentRange>> keepSelection(RangeApplyRun& run, const SelectionToKeep& keep);
  RangeApplyResult finish(RangeApplyRun& run, std::vector<RangeEdit> applied, bool success) const;

  void debug(const RangeApplyRun& run, const std::string& message) const;
  void info(const RangeApplyRun& run, const std::string& message) const;
  void warning(const RangeApplyRun& run, const std::string& message) const;

  Deps deps_;
};

}  // namespace app
