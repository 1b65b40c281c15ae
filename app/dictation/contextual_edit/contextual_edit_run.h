#pragma once
// The contextual edit at the end of a session: the session's text is the
// instruction; the edit's undo record is kept, or the dictation state's
// error is set. A result that arrives after a newer session started is
// dropped (the field keeps the edit, no undo record is kept). The stop
// shows the outcome on the overlay. Log tag "Dareduziv".
#include <cstdint>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/dictation/contextual_edit/contextual_edit_service.h"
#include "app/dictation/edit_run_host.h"

namespace app {

struct ContextualEditRunDeps {
  EditRunHost host;
  ContextualEditService& service;
  std::function<ContextualEditClassifier&()> classifier;
  // Keeps the edit's undo record for the undo hotkey.
  std::function<void(ContextualEditUndo)> storeUndo;
};

class ContextualEditRun {
 public:
  explicit ContextualEditRun(ContextualEditRunDeps deps)
      : deps_(std::move(deps)), log_(deps_.host.logger, "Dareduziv") {}

  QCoro::Task<> run(Text command, std::int64_t generation);

 private:
  ContextualEditRunDeps deps_;
  TaggedLogger log_;
};

}  // namespace app
