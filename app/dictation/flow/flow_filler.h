#pragma once
// Fills the fields of the macro that stands in the focused field, at the
// end of a Flow session: it reads the field round the caret, finds the
// macro's {{label}} tokens (or, for a re-run, the values the last fill
// wrote), asks the mapping service for one value per field and writes them
// all in one verified edit on the dictation work queue; fields without a
// value take their display default. It also undoes the last fill while the
// field still shows what was written. Log tag "Flow".
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/dictation/flow/flow_fill_plan.h"
#include "app/dictation/flow/flow_mapper_client.h"
#include "app/dictation/flow/flow_template_fields.h"
#include "app/dictation/queued_field_edit.h"
#include "app/dictation/text_field_seams.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/session_enums.h"
#include "app/store/records/flow_records.h"
#include "app/store/records/placeholder_records.h"

namespace app {

struct FlowFillerDeps {
  TextAutomationSeam& automation;
  QueuedFieldEdits edits;
  AppLogger& logger;
  // Debug lines; may be empty.
  std::function<void(std::string_view)> debug;
  // Times the mapping request.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

class FlowFiller {
 public:
  // Characters read on each side of the caret beyond the macro's length.
  static constexpr std::int64_t kReadMargin = 512;

  explicit FlowFiller(FlowFillerDeps deps) : deps_(std::move(deps)), log_(deps_.logger, "Flow") {}

  // `session` is the Flow session's macro; `rerun` the previous fill's,
  // when Flow runs again over the values it wrote. The failures of a fill
  // come back as a failed result; other errors propagate.
  QCoro::Task<FlowResult> execute(Text dictation, PlaceholderSession session, FlowFieldMapper& mapper,
                                  std::optional<PlaceholderSession> rerun);
  // Every located field takes its display default (nothing was dictated).
  QCoro::Task<FlowResult> applyDefaults(PlaceholderSession session);
  // The field with `length` + 512 characters on each side of the caret.
  QCoro::Task<std::optional<FocusedTextInfo>> readFocusedWindow(std::int64_t length);
  QCoro::Task<FlowUndoOutcome> undo(FlowUndoInfo plan);
  // After a fill: the caret to the macro's end (past the text that follows
  // its last placeholder when that was the last field located).
  QCoro::Task<> parkCaretAtMacroEnd(RangeApplyResult result, FlowTemplateField lastField,
                                    PlaceholderSession session);

 private:
  void debug(std::string_view line) const {
    if (deps_.debug) deps_.debug(line);
  }
  void logLine(const FlowLogLine& line) const;
  // Writes the planned edits in one queued job and parks the caret after.
  QCoro::Task<RangeApplyResult> write(const FlowFieldEdits& plan, const FocusedTextInfo& info, Text label,
                                      const std::vector<FlowTemplateField>& fields,
                                      const PlaceholderSession& session);
  QCoro::Task<FlowUndoOutcome> undoWrites(const FlowUndoInfo& plan);
  // Writes the previous texts back in one queued job.
  QCoro::Task<FlowUndoOutcome> revert(std::vector<RangeEdit> writes, FocusedTextInfo read);

  FlowFillerDeps deps_;
  TaggedLogger log_;
};

}  // namespace app
