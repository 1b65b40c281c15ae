#pragma once
// What a verified range apply takes besides its edits (the options, the
// range to leave selected) and what it gives back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/dictation/range_edit.h"
#include "app/injection/range_edit/caret_restore.h"
#include "app/injection/range_edit/range_selection.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

class EditScope;

// A range to select once the edits are written, instead of restoring a
// caret. `relocate` gets the refreshed read, the range mapped through the
// edits and the expected text, and may answer a corrected range.
struct SelectionToKeep {
  using Relocate = std::function<QCoro::Task<std::optional<OffsetRange>>(const std::optional<FocusedTextInfo>&,
                                                                         OffsetRange, const Text&)>;
  OffsetRange range{};
  Text expectedText{};
  Relocate relocate{};
};

struct RangeApplyOptions {
  using EditApplied = std::function<QCoro::Task<>(const RangeEdit&)>;

  // In baseline coordinates; none leaves the caret where the host put it.
  std::optional<std::int64_t> caret{};
  CaretMapper caretMapper{};
  CaretRestoreMode caretRestoreMode = CaretRestoreMode::auto_;
  bool verifyCaretRestore = false;
  bool forcePredictedRestore = false;
  // When given, a successful apply is recorded in the ledger.
  std::optional<RecentEditSource> source{};
  std::optional<std::int64_t> maxBackwardCaretRestore{};
  std::optional<std::int64_t> anchorLedgerStart{};
  std::optional<Text> anchorText{};
  std::optional<std::int64_t> targetStart{};
  std::optional<std::int64_t> targetEnd{};
  EditApplied onEditApplied{};
  bool allowShortPunctuationKeys = false;
  std::optional<SelectionToKeep> selectionToKeep{};
  bool preflightRisk = false;
  // The coordinated edit this apply is part of (it outlives the apply):
  // the apply's own run nests inside it instead of queueing behind it,
  // which would wait for ever.
  const EditScope* within = nullptr;
};

struct RangeApplyResult {
  bool success = false;
  // As the caller gave them (before any extension), by ascending start.
  std::vector<RangeEdit> appliedEdits{};
  // The change in text length over the applied edits.
  std::int64_t delta = 0;
  std::optional<FocusedTextInfo> refreshedInfo{};
  std::optional<OffsetRange> keptSelection{};
  // Where the field's caret ends as far as the apply knows.
  std::optional<std::int64_t> caret{};
  std::optional<RecentEditWindow> ledgerWindow{};
  std::optional<VerifiedRangeApplyFailureReason> failureReason{};
  // The unconfirmed write's failure.
  FailurePtr writeFailure{};
  // Sorted and distinct.
  std::vector<std::string> tags{};
};

// The failure text a caller shows for a failed apply: "Edit not applied
// (<reason>)", or none when the apply gave no reason.
std::optional<Text> rangeApplyFailureText(const RangeApplyResult& result);

}  // namespace app
