#include "app/dictation/edit_modes_world.h"

#include "app/core/logging/logging_service.h"

namespace app {

EditModesWorld::EditModesWorld(EditModesWorldDeps deps) : deps_(std::move(deps)), scheduler_(deps_.clock) {
  if (deps_.backend) {
    mapper_.emplace(*deps_.backend);
    classifier_.emplace(*deps_.backend);
  }
  modes_ = std::make_shared<DareduzivEditModes>(EditModesDeps{
      .overlay = deps_.overlay,
      .scratchpad = deps_.scratchpad,
      .automation = *deps_.automation,
      .applier = deps_.rangeEdits ? *deps_.rangeEdits : applier_,
      .scheduler = scheduler_,
      .detached = deps_.detached,
      .logger = deps_.logger,
      .debug = deps_.logging == nullptr ? std::function<void(std::string_view, std::string_view)>()
                                        : [logging = deps_.logging](std::string_view tag, std::string_view line) {
                                            logging->debug(line, tag);
                                          },
      .mapper = [this]() -> FlowFieldMapper* {
        if (deps_.testMode) return &cannedMapper_;
        return mapper_ ? &*mapper_ : nullptr;
      },
      .classifier = [this]() -> ContextualEditClassifier& {
        // The classifier is returned by reference and so cannot be absent as the mapper can;
        // noBackend_ fills that place.
        if (deps_.testMode) return cannedClassifier_;
        if (classifier_) return *classifier_;
        return noBackend_;
      },
      .trackedMacro = deps_.trackedMacro,
      .holdForFlow = deps_.holdForFlow,
      .sessionEndLearning = deps_.sessionEndLearning,
      .scratchpadEdges = deps_.scratchpadEdges,
      .overlayEdges = deps_.overlayEdges,
  });
}

}  // namespace app
