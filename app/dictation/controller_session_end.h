#pragma once
// The controller's own end of a session behind the seam that its start,
// event listeners, phone-loss path and session gate call: built before the
// controller (which takes it by reference) and bound to it once it exists.
#include "app/dictation/dareduziv_session_controller.h"

namespace app {

class ControllerSessionEnd final : public DictationSessionEnd {
 public:
  void bind(DareduzivSessionController& controller) { controller_ = &controller; }

  QCoro::Task<Outcome<Unit>> stop(std::string trigger) override {
    if (!controller_) co_return Unit{};
    co_return co_await controller_->runStop(std::move(trigger));
  }
  QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string reason) override {
    if (!controller_) co_return Unit{};
    co_return co_await controller_->cancelDareduziv(std::move(trigger), std::move(reason));
  }
  bool stopDrainPending() const override { return controller_ && controller_->stopDrainPending(); }
  void onCommit(const InjectCommitEvent& event) override {
    if (controller_) controller_->onInjectCommit(event);
  }
  void onTurnReconcile(const TurnReconcileEvent& event) override {
    if (controller_) controller_->onTurnReconcile(event);
  }
  void onRecordingSaved(const RecordingSavedEvent& event) override {
    if (controller_) controller_->onRecordingSaved(event);
  }
  void onRecordingUploaded(const RecordingUploadedEvent& event) override {
    if (controller_) controller_->onRecordingUploaded(event);
  }
  void onAutoStop(const SessionAutoStoppedEvent& event) override {
    if (controller_) controller_->handleAutoStop(event);
  }
  void onSttFailed(const SttUpstreamStatusEvent& event) override {
    if (controller_) controller_->onSttTerminalFailure(event);
  }

 private:
  DareduzivSessionController* controller_ = nullptr;
};

}  // namespace app
