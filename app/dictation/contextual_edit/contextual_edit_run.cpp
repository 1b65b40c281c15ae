/*
 * Runs the edit service once and sorts its outcome into a stored undo record, the "Edit failed."
 * state or just a log line. Since the session can move on while the service is awaited, alive()
 * and then the generation are checked before state is touched, on the normal path and after an
 * exception.
 */
#include "app/dictation/contextual_edit/contextual_edit_run.h"

#include <exception>

#include "base/text_forms.h"

namespace app {

QCoro::Task<> ContextualEditRun::run(Text command, std::int64_t generation) {
  if (deps_.host.debug) deps_.host.debug("Handling contextual edit command: " + base::text_shape(command));
  bool failedUnexpectedly = false;
  try {
    const ContextualEditResult result = co_await deps_.service.execute(deps_.classifier(), command);
    if (!deps_.host.alive()) co_return;
    if (deps_.host.generation() != generation) {
      log_.info("Contextual edit result arrived after session was superseded \u2014 discarding");
      co_return;
    }
    if (deps_.host.debug) {
      deps_.host.debug(std::string("Contextual edit result: success=") + (result.success ? "true" : "false") +
                       ", hasUndo=" + (result.undo ? "true" : "false") + ", op=" +
                       (result.op ? toUtf8(*result.op) : std::string("null")));
    }
    if (result.success && result.undo) {
      deps_.storeUndo(*result.undo);
    } else if (result.success) {
      // The field was changed, so no error is set; there is just nothing for the undo hotkey to
      // take back.
      log_.warning("Contextual edit succeeded but no undo info returned");
    } else {
      log_.warning("Contextual edit failed: " + toUtf8(result.error.value_or(U"")));
      deps_.host.setError("Edit failed.");
    }
  } catch (...) {
    log_.error("Contextual edit failed unexpectedly", "", {}, std::current_exception());
    failedUnexpectedly = true;
  }
  // The early checks in the try block are skipped when execute throws, so they are repeated here:
  // a late failure must not put an error on a newer session.
  if (failedUnexpectedly && deps_.host.alive() && deps_.host.generation() == generation) {
    deps_.host.setError("Edit failed.");
  }
}

}  // namespace app
