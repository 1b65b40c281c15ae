#pragma once
// The signed-out notice of a forced sign-out: "Please log in again." on the
// overlay for a moment (the controller's flash, which a call made while
// one runs joins); nothing without an overlay. It never fails its caller: a
// failure is logged (tag "SignedOutNotice").
#include <qcoro/qcorotask.h>

namespace app {

class DesktopOverlayCtrl;
class LoggingService;

QCoro::Task<> showSignedOutNotice(DesktopOverlayCtrl* overlay, LoggingService& logging);

}  // namespace app
