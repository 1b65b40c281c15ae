#pragma once
// The Flow command at the end of a Flow session: the session's text,
// cleaned of the Flow phrases, fills the macro's fields, and the overlay
// shows how it went (processing, then complete or error, then inactive).
// A result that arrives after a newer session started is dropped. The
// controller passes the session's macro, the previous fill's macro for a
// re-run, its generation and where the outcome goes. Log tag "Dareduziv".
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/dictation/edit_run_host.h"
#include "app/dictation/flow/flow_filler.h"
#include "app/store/db/app_logger.h"

namespace app {

struct FlowCommandDeps {
  EditRunHost host;
  FlowFiller& filler;
  // None when no mapping service is available.
  std::function<FlowFieldMapper*()> mapper;
  // Keeps the fill's write plan for the undo hotkey.
  std::function<void(FlowUndoInfo)> storeFill;
};

class FlowCommand {
 public:
  explicit FlowCommand(FlowCommandDeps deps) : deps_(std::move(deps)), log_(deps_.host.logger, "Dareduziv") {}

  QCoro::Task<> run(Text text, PlaceholderSession session, std::optional<PlaceholderSession> rerun,
                    std::int64_t generation);

 private:
  bool current(std::int64_t generation) const {
    return deps_.host.alive() && deps_.host.generation() == generation;
  }
  // The overlay's outcome state, then inactive after `shown` unless a newer
  // session owns the overlay by then.
  QCoro::Task<> showOutcome(std::string state, std::chrono::milliseconds shown, std::int64_t generation);
  QCoro::Task<> showFailure(std::string label, std::string error, std::int64_t generation);

  FlowCommandDeps deps_;
  TaggedLogger log_;
};

}  // namespace app
