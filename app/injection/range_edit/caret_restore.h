#pragma once
// Putting the caret back after range edits were written behind it. Hosts
// move the caret themselves while replacing (to the replacement's end, into
// a table cell, to a block boundary), may refuse caret moves and may report
// a stale caret: per restore mode and host kind this decides whether the
// live caret is trusted or the caret is moved to the offset predicted by
// mapping the old caret through the edits, moves it by offsets or by a text
// anchor when offsets fail, verifies the result and rolls back to the live
// caret when verification shows the restore went wrong. Caret work never
// undoes the text edits.
//
// UI thread only. Log lines carry the applier's tag and label, and print
// offsets, lengths and flags; nearby text appears only at debug level.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/range_edit.h"
#include "app/injection/range_edit/range_selection.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"

namespace app {

// Adjusts the caret after it was mapped through the edits: (refreshed read
// or none, mapped caret, applied edits) → caret.
using CaretMapper =
    std::function<std::int64_t(const std::optional<FocusedTextInfo>&, std::int64_t, const std::vector<RangeEdit>&)>;

// The caller's caret options of an apply.
struct CaretRestoreOptions {
  // In baseline coordinates; none disables caret restore.
  std::optional<std::int64_t> caret{};
  CaretMapper caretMapper{};
  CaretRestoreMode caretRestoreMode = CaretRestoreMode::auto_;
  bool verifyCaretRestore = false;
  bool forcePredictedRestore = false;
  std::optional<std::int64_t> maxBackwardCaretRestore{};
  bool preflightRisk = false;
};

// What the apply hands over once its edits are written.
struct CaretRestoreInput {
  // Ascending, disjoint, as the caller gave them.
  std::vector<RangeEdit> appliedEdits;
  std::optional<FocusedTextInfo> refreshed;
  // The text bounds the caret is clamped into.
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  // The edited range in live coordinates, when known.
  std::optional<OffsetRange> editedRange;
  // Where the host ended the replacement relative to the predicted end
  // (0 when it ended there); predicted positions at or past predictedEnd
  // move by it.
  std::int64_t liveEndOffset = 0;
  std::int64_t predictedEnd = 0;
  CaretRestoreOptions options;
};

struct CaretRestoreOutcome {
  // The apply ends as a failure with caretRestoreVerificationFailed; the
  // edits stay written.
  bool verificationFailed = false;
  // The caret the field ends with as far as the restore knows.
  std::optional<std::int64_t> caret{};
};

// "CaretRestoreMode.<member>".
std::string caretRestoreModeName(CaretRestoreMode mode);

// The offset in post-edit coordinates: moved by the edits ending at or
// before it; strictly inside an edit it maps to that edit's replacement end.
std::int64_t mapThroughEdits(std::int64_t offset, const std::vector<RangeEdit>& edits);
OffsetRange mapThroughEdits(OffsetRange range, const std::vector<RangeEdit>& edits);

// The caret restore of one apply, over the apply's selection steps (reads,
// log lines, tags).
class CaretRestore {
 public:
  explicit CaretRestore(RangeSelection& selection);

  QCoro::Task<CaretRestoreOutcome> restoreCaretAfterEdits(CaretRestoreInput input);

  // The tiered move: none when the caret reached the target, else the
  // caret to report.
  QCoro::Task<std::optional<std::int64_t>> restoreCaret(std::int64_t target, std::string reason);
  // Reads [position, position + max(expected length, 1)] back and logs how
  // far the caret or selection is from `position`; the read or none.
  QCoro::Task<std::optional<FocusedTextInfo>> verifyRestore(std::int64_t position, std::string reason,
                                                            std::optional<Text> expectedText = std::nullopt);
  // A read proving the caret stands at `position`, correcting a drift
  // once; none when it cannot.
  QCoro::Task<std::optional<FocusedTextInfo>> riskyCaretSpotCheck(std::optional<OffsetRange> editedRange,
                                                                  std::int64_t position,
                                                                  std::optional<FocusedTextInfo> knownRead);

 private:
  // Selects the anchor text by search and collapses the selection to its
  // end; true when both worked.
  QCoro::Task<bool> textAnchoredRestore(Text anchor, std::int64_t anchorStart, std::int64_t target, std::string tier,
                                        std::string reason);

  RangeSelection& selection_;
  // The state of the restore under way, for the tiers' log lines.
  std::optional<FocusedTextInfo> refreshed_;
  std::optional<std::int64_t> live_;
  CaretRestoreMode mode_ = CaretRestoreMode::auto_;
};

}  // namespace app
