/*
 * Warns in two places in turn, the snackbar and then the overlay, each with its own catch so that
 * a failure of the first doesn't stop the second. The run is a detached task, and every caller,
 * the first included, waits on the one-shot set at its end.
 */
#include "app/overlay/signed_out_notice.h"

#include "app/core/logging/logging_service.h"
#include "app/overlay/overlay_ctrl.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr std::string_view kTag = "SignedOutNotice";

}  // namespace

QCoro::Task<> SignedOutNotice::show() {
  OneShot<bool> running;
  if (running_) {
    running = *running_;
  } else {
    // Set before the spawn, so that a run which ends without suspending still finds it to clear.
    running_ = running;
    tasks_.spawn([this, running]() -> QCoro::Task<> {
      co_await run();
      // Cleared before the waiters are released: one that calls show() again then starts a new
      // run.
      if (running_ && running_->sameAs(running)) running_.reset();
      running.set(true);
    });
  }
  auto waiter = running.wait();
  co_await waiter;
}

QCoro::Task<> SignedOutNotice::run() {
  if (deps_.showWarning) {
    try {
      deps_.showWarning(std::string(DesktopOverlayCtrl::kSignedOutMessage), kSnackbarTime);
    } catch (...) {
      deps_.logging.warning("Could not show re-login prompt: " + base::failure_message(std::current_exception()), kTag,
                            {});
    }
  }
  if (deps_.overlay == nullptr) co_return;
  std::string failure;
  try {
    QCoro::Task<Outcome<Unit>> flashing = deps_.overlay->flashSignedOutNotice();
    const Outcome<Unit> shown = co_await std::move(flashing);
    if (!shown.ok()) failure = toUtf8(shown.failure().message());
  } catch (...) {
    failure = base::failure_message(std::current_exception());
  }
  if (!failure.empty()) deps_.logging.warning("Failed to show signed-out notice on overlay: " + failure, kTag, {});
}

}  // namespace app
