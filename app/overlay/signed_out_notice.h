#pragma once
// The signed-out notice of a refused start or a forced sign-out: "Please
// log in again." in the main window's warning snackbar for 5 s, which the
// user sees once the main window is back for the new sign-in, and on the
// overlay for a moment (the controller's flash). A call made while one
// runs joins it. It never fails its caller: a failure is logged (tag
// "SignedOutNotice").
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/engine_link/one_shot.h"

namespace app {

class DesktopOverlayCtrl;
class LoggingService;

struct SignedOutNoticeDeps {
  // None: no overlay.
  DesktopOverlayCtrl* overlay = nullptr;
  // The main window's warning snackbar, shown for the given time; it throws
  // when there is none to show it in. Empty: no snackbar.
  std::function<void(const std::string& message, std::chrono::milliseconds shownFor)> showWarning;
  LoggingService& logging;
};

class SignedOutNotice {
 public:
  static constexpr std::chrono::milliseconds kSnackbarTime{5000};

  explicit SignedOutNotice(SignedOutNoticeDeps deps) : deps_(std::move(deps)) {}
  SignedOutNotice(const SignedOutNotice&) = delete;
  SignedOutNotice& operator=(const SignedOutNotice&) = delete;

  // Ends once the overlay's flash has ended.
  QCoro::Task<> show();

 private:
  QCoro::Task<> run();

  SignedOutNoticeDeps deps_;
  std::optional<OneShot<bool>> running_;
  DetachedTasks tasks_;
};

}  // namespace app
