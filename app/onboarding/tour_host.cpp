#include "app/onboarding/tour_host.h"

#include <QTimer>

#include "app/onboarding/tour_controller.h"
#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

QString q(TextView text) { return QString::fromStdString(toUtf8(text)); }

}  // namespace

TourHost::TourHost(TourHostDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
  controllerChanged();
}

// The area lets go of the target before the practice it feeds goes.
TourHost::~TourHost() { area_.reset(); }

QString TourHost::practiceText() const { return scratchpad_ ? q(scratchpad_->text()) : QString(); }

QString TourHost::earlierText() const { return q(deps_.practiceText.text()); }

void TourHost::controllerChanged() {
  const TourControllerState& state = deps_.controller.state();
  // The step first: a new tour's step 0 is not read against the old tour.
  view_.setStepIndex(static_cast<int>(state->stepIndex));
  view_.setFurthestStepIndex(static_cast<int>(state->furthestStepIndex));
  view_.setTourId(state->activeTourId ? q(*state->activeTourId) : QString());
  syncPractice();
}

void TourHost::syncPractice() {
  const std::optional<WalkthroughTour> tour = activeTour(deps_.controller.state());
  const std::int64_t index = deps_.controller.state()->stepIndex;
  const WalkthroughStep* step = tour && index >= 0 && static_cast<std::size_t>(index) < (*tour)->steps.size()
                                    ? &(*tour)->steps[static_cast<std::size_t>(index)]
                                    : nullptr;
  const bool scratchpad = step != nullptr && (*step)->opensScratchpad && deps_.target != nullptr &&
                          deps_.scheduler != nullptr;
  if (!scratchpad) {
    if (!area_) return;
    area_.reset();
    scratchpad_.reset();
    emit practiceChanged();
    return;
  }
  if (!scratchpad_) {
    // The phrase matches inside a dictated commit or a step change: the
    // tour moves on after them, when the practice may go.
    const auto later = [this](AdvanceSignal signal) {
      QTimer::singleShot(0, this, [this, signal] { deps_.controller.signal(signal); });
    };
    scratchpad_ = std::make_unique<ScratchpadPractice>(
        *deps_.scheduler, deps_.practiceText, [later] { later(AdvanceSignal::speechSettled); },
        [later] { later(AdvanceSignal::phrase); });
    area_ = std::make_unique<PracticeArea>(*deps_.target, deps_.nowMs, [this](const Text& text) {
      scratchpad_->dictated(text);
      emit practiceChanged();
    });
    emit practiceChanged();
  }
  scratchpad_->setStep(*step);
}

void TourHost::primary() { deps_.controller.next(); }
void TourHost::secondary() { deps_.controller.secondary(); }
void TourHost::previous() { deps_.controller.previous(); }
void TourHost::close() { deps_.controller.dismiss(); }
void TourHost::targetTapped() { deps_.controller.targetTap(); }

void TourHost::practiceEdited(const QString& text) {
  if (!scratchpad_ || text == practiceText()) return;
  scratchpad_->setText(toText(text.toStdString()));
  emit practiceChanged();
}

}  // namespace app
