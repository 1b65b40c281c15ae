#include "app/postedit/observability/edit_observability_world.h"

#include <utility>

#include "app/core/time/detached_tasks.h"
#include "app/postedit/learning/passive_learning.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"

namespace app {

EditObservabilityWorld::EditObservabilityWorld(EditObservabilityWorldDeps deps) : deps_(std::move(deps)) {
  EditObservabilityDeps controllerDeps = deps_.controller;
  controllerDeps.passiveReadsAvailable = deps_.passiveReads != nullptr;
  // The first call gives the phase the controller starts with; later ones
  // are changes.
  if (deps_.listenFlushing) {
    stopFlushing_ = deps_.listenFlushing([this](bool flushing) {
      if (controller_) {
        controller_->setFlushing(flushing);
      } else {
        startFlushing_ = flushing;
      }
    });
  }
  // The world exists only while the account's flag is on.
  controller_ = std::make_shared<EditObservability>(std::move(controllerDeps), true, startFlushing_);
  EditObservability* controller = controller_.get();
  if (deps_.passiveReads) {
    readListener_ = deps_.passiveReads->listenReads([controller](const PassiveRead& read) {
      controller->onFieldRead(read.info, EditObservationMode::passive, read.at.toUtc());
    });
  }
  commitListener_ =
      deps_.commits.listen([controller](const InjectCommitEvent& commit) { controller->onCommitEvent(commit); });
  windowListener_ =
      deps_.windows.listen([controller](const RecentEditWindow& window) { controller->onInjectionWindow(window); });
  padListener_ = deps_.pad.listenTextChanges([controller](const PadTextChange& change) {
    controller->onPadChange(PadTextEvent{.text = change.text, .fromUser = change.fromUser, .reset = change.reset});
  });
}

EditObservabilityWorld::~EditObservabilityWorld() {
  if (commitListener_) deps_.commits.cancel(*commitListener_);
  if (windowListener_) deps_.windows.cancel(*windowListener_);
  if (padListener_) deps_.pad.stopListeningTextChanges(*padListener_);
  if (stopFlushing_) stopFlushing_();
  if (readListener_) deps_.passiveReads->stopListeningReads(*readListener_);
  deps_.tasks.spawn([controller = controller_, kept = deps_.keepAlive]() -> QCoro::Task<> {
    co_await controller->dispose();
  });
}

}  // namespace app
