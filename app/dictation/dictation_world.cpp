#include "app/dictation/dictation_world.h"

namespace app {

DictationWorld::DictationWorld(DictationWorldDeps deps)
    : deps_(std::move(deps)),
      overlay_(TaggedLogger(deps_.logger, "DictationServices")),
      settings_(deps_.hasStoredLogin, deps_.activeJwt, deps_.currentSttMode),
      telemetry_([](std::string_view) {}),
      microphones_(deps_.client),
      editModes_({overlay_, scratchpad_, automation_, deps_.clock, tasks_, deps_.logger, deps_.backend, deps_.testMode}) {
  controller_ = std::make_unique<DareduzivSessionController>(DareduzivControllerDeps{
      .client = deps_.client,
      .clock = deps_.clock,
      .detached = tasks_,
      .uuids = uuids_,
      .logger = deps_.logger,
      .services = {overlay_, scratchpad_, injection_, postEdit_, relay_, meditech_, settings_, telemetry_, sessionEnd_},
      .audioSettings = audio_,
      .deviceMonitor = monitor_,
      .engineMicrophones = microphones_,
      .editModes = editModes_.modes(),
      .textAutomation = automation_,
  });
  sessionEnd_.bind(*controller_);
  editModes_.modes()->bind(*controller_);
  hotkeys_ = std::make_unique<DictationHotkeyCalls>(DictationHotkeyDeps{
      .controller = *controller_,
      .editModes = *editModes_.modes(),
      .detached = tasks_,
      .logger = deps_.logger,
  });
}

DictationWorld::~DictationWorld() {
  hotkeys_.reset();
  editModes_.modes()->unbind();
  controller_.reset();
}

}  // namespace app
