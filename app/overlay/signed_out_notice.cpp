#include "app/overlay/signed_out_notice.h"

#include "app/core/logging/logging_service.h"
#include "app/overlay/overlay_ctrl.h"
#include "base/failure.h"

namespace app {

QCoro::Task<> showSignedOutNotice(DesktopOverlayCtrl* overlay, LoggingService& logging) {
  if (overlay == nullptr) co_return;
  std::string failure;
  try {
    QCoro::Task<Outcome<Unit>> flashing = overlay->flashSignedOutNotice();
    const Outcome<Unit> shown = co_await std::move(flashing);
    if (!shown.ok()) failure = toUtf8(shown.failure().message());
  } catch (...) {
    failure = base::failure_message(std::current_exception());
  }
  if (!failure.empty()) logging.warning("Failed to show signed-out notice on overlay: " + failure, "SignedOutNotice", {});
}

}  // namespace app
