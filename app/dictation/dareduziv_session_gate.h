#pragma once
// Ends a running dictation when the sign-in expires, before the forced
// logout goes on.
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/shell/home/dareduziv_state.h"
#include "app/store/db/app_logger.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

struct DareduzivSessionGateDeps {
  // The controller's state; throws once the controller is gone.
  std::function<const DareduzivState&()> readState;
  // Cancels the session with a trigger and a reason.
  std::function<QCoro::Task<Outcome<Unit>>(std::string trigger, std::string reason)> cancelDareduziv;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
  // Calls the listener after every change of the state; the id ends it.
  std::function<uiruntime::ListenerId(std::function<void()>)> listenToState = {};
  std::function<void(uiruntime::ListenerId)> stopListening = {};
};

class DareduzivSessionGate {
 public:
  explicit DareduzivSessionGate(DareduzivSessionGateDeps deps) : deps_(std::move(deps)) {}
  // Disposal: the pending wait ends and no deferred action runs.
  ~DareduzivSessionGate();
  DareduzivSessionGate(const DareduzivSessionGate&) = delete;
  DareduzivSessionGate& operator=(const DareduzivSessionGate&) = delete;

  // Connecting, active or stopping; false when the state cannot be read.
  bool isDareduzivInProgress() const;
  // True when nothing runs or the cancel succeeded.
  QCoro::Task<bool> cancelForSessionExpiry();

  // Runs `action` once, when the dictation stops running; while one is
  // pending (or once disposed) a second one is dropped.
  void deferLogout(std::function<void()> action);
  void clearDeferred() { deferred_ = false; }
  bool deferred() const { return deferred_; }
  bool pending() const { return subscription_.has_value(); }
  void dispose();

 private:
  void onStateChanged();

  DareduzivSessionGateDeps deps_;
  std::optional<uiruntime::ListenerId> subscription_;
  std::function<void()> action_;
  bool lastRunning_ = false;
  bool deferred_ = false;
  bool disposed_ = false;
};

}  // namespace app
