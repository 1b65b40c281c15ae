#include "app/scratchpad/scratchpad_dictation_seams.h"

#include <exception>
#include <optional>

namespace app {

ScratchpadDictationSeams::ScratchpadDictationSeams(ScratchpadController& controller, ScratchpadPad& pad,
                                                   DetachedTasks& detached, AppLogger& logger)
    : controller_(controller), pad_(pad), detached_(detached), log_(logger, "Scratchpad") {}

ScratchpadDictationSeams::~ScratchpadDictationSeams() { *alive_ = false; }

QCoro::Task<bool> ScratchpadDictationSeams::prepareForContextualEdit() {
  auto alive = alive_;
  std::exception_ptr error;
  try {
    co_await controller_.openOverEhrFieldForStart();
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return false;
  if (error) {
    std::string line = "Scratchpad open for contextual edit failed: ";
    line += errorText(error);
    log_.warning(line);
  }
  co_return true;
}

void ScratchpadDictationSeams::resendPadToOverlay() {
  detached_.spawn([&controller = controller_] { return controller.resendPadToOverlay(); });
}

QCoro::Task<> ScratchpadDictationSeams::runChartNoteCommand(std::string phrase) {
  if (const std::optional<ChartCommand> command = chartCommandForPhrase(toText(phrase))) {
    co_await controller_.runChartCommand(*command);
  }
}

}  // namespace app
