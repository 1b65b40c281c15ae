#include "app/onboarding/tour_app_seams.h"

#include <chrono>

#include "app/dictation/dareduziv_session_controller.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/overlay/overlay_ctrl.h"

namespace app {

DareduzivStatus SessionTourDictation::status() const { return session_.state().status; }

bool SessionTourDictation::dictatesIntoPractice() const { return session_.core().inAppTargetSession(); }

std::optional<std::string> SessionTourDictation::sessionTrigger() const {
  if (session_.state().status == DareduzivStatus::idle) return std::nullopt;
  return session_.tracker().current().trigger;
}

QCoro::Task<Outcome<Unit>> SessionTourDictation::start(std::string trigger) {
  StartOptions options;
  options.trigger = std::move(trigger);
  QCoro::Task<Outcome<Unit>> starting = session_.start(std::move(options));
  co_return co_await std::move(starting);
}

QCoro::Task<Outcome<Unit>> SessionTourDictation::stop(std::string trigger) {
  QCoro::Task<Outcome<Unit>> stopping = session_.runStop(std::move(trigger));
  co_return co_await std::move(stopping);
}

QCoro::Task<Outcome<Unit>> SessionTourDictation::cancel(std::string trigger, std::string reason) {
  QCoro::Task<Outcome<Unit>> cancelling = session_.cancelDareduziv(std::move(trigger), std::move(reason));
  co_return co_await std::move(cancelling);
}

QCoro::Task<Outcome<Unit>> AppTourSideTasks::hideOverlayPill() {
  if (overlay_ == nullptr) {
    QCoro::Task<Outcome<Unit>> nothing = fallback_.hideOverlayPill();
    co_return co_await std::move(nothing);
  }
  QCoro::Task<Outcome<Unit>> hiding = overlay_->hideOverlay(std::chrono::milliseconds(0));
  co_return co_await std::move(hiding);
}

QCoro::Task<Outcome<Unit>> AppTourSideTasks::clearMicPreference() {
  if (audio_ == nullptr) {
    QCoro::Task<Outcome<Unit>> nothing = fallback_.clearMicPreference();
    co_return co_await std::move(nothing);
  }
  QCoro::Task<Outcome<Unit>> clearing = audio_->clearPreference();
  co_return co_await std::move(clearing);
}

}  // namespace app
