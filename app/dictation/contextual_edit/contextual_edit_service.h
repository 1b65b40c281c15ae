#pragma once
// Carries out a spoken edit instruction on text already in the focused
// field: the scope (selection, else the line at the caret, else the whole
// field) goes to the classifier with the instruction, the operation it
// names runs locally on the scope's text and the result replaces the scope
// in one verified edit on the dictation work queue. The edit can be undone
// while the field still shows what it wrote. Log tag "ContextualEdit".
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/dictation/contextual_edit/classifier_client.h"
#include "app/dictation/queued_field_edit.h"
#include "app/dictation/text_field_seams.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/session_enums.h"
#include "app/store/records/contextual_edit_records.h"

namespace app {

struct ContextualEditResult {
  bool success = false;
  std::optional<Text> op;
  std::optional<ContextualEditUndo> undo;
  std::optional<Text> error;
};

// The classifier's arguments could not be used (a "from" that is no text):
// not one of the edit's own failures, so the caller reports it as an
// unexpected error.
class ContextualEditOperationError : public std::runtime_error {
 public:
  explicit ContextualEditOperationError(const std::string& message) : std::runtime_error(message) {}
};

struct ContextualEditDeps {
  TextAutomationSeam& automation;
  QueuedFieldEdits edits;
  AppLogger& logger;
  // Debug lines; may be empty.
  std::function<void(std::string_view)> debug;
};

class ContextualEditService {
 public:
  // Characters on each side of the caret of the wider second read, made
  // when a windowed read gave no scope.
  static constexpr std::int64_t kWideWindow = 16384;

  explicit ContextualEditService(ContextualEditDeps deps) : deps_(std::move(deps)), log_(deps_.logger, "ContextualEdit") {}

  // The edit's own failures come back as a failed result; a malformed
  // operation argument throws ContextualEditOperationError.
  QCoro::Task<ContextualEditResult> execute(ContextualEditClassifier& classifier, Text command);
  QCoro::Task<UndoOutcome> undo(ContextualEditUndo record);

 private:
  void debug(std::string_view line) const {
    if (deps_.debug) deps_.debug(line);
  }

  ContextualEditDeps deps_;
  TaggedLogger log_;
};

}  // namespace app
