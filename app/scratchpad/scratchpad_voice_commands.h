#pragma once
// The scratchpad's spoken commands as the voice-command actions run them:
// "open scratchpad" opens the pad over the focused field, and transfer,
// clear and close act on the open pad. The controller is asked for at
// each command: the actions are built before it.
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/scratchpad/scratchpad_controller.h"
#include "app/voice_actions/execution/voice_command_action_executor.h"

namespace app {

class ScratchpadVoiceCommands final : public ScratchpadVoiceActions {
 public:
  explicit ScratchpadVoiceCommands(std::function<ScratchpadController*()> controller)
      : controller_(std::move(controller)) {}

  QCoro::Task<> openByVoice() override {
    ScratchpadController* pad = controller_();
    if (pad == nullptr) co_return;
    QCoro::Task<> opening = pad->openByVoice();
    co_await std::move(opening);
  }
  QCoro::Task<> handle(ScratchpadCommand command) override {
    ScratchpadController* pad = controller_();
    if (pad == nullptr) co_return;
    QCoro::Task<> acting = pad->handleSpokenCommand(command);
    co_await std::move(acting);
  }

 private:
  std::function<ScratchpadController*()> controller_;
};

}  // namespace app
