#include "app/dictation/dictation_world.h"

namespace app {

DictationWorld::DictationWorld(DictationWorldDeps deps)
    : deps_(std::move(deps)),
      overlay_(TaggedLogger(deps_.logger, "DictationServices")),
      settings_(deps_.hasStoredLogin, deps_.activeJwt, deps_.currentSttMode),
      telemetry_([](std::string_view) {}),
      microphones_(deps_.client) {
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
  });
  sessionEnd_.bind(*controller_);
}

DictationWorld::~DictationWorld() { controller_.reset(); }

}  // namespace app
