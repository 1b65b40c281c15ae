/*
 * Reduces the platform's list of connection kinds to connected or disconnected, then to the status
 * other code listens to. The service filters repeated reports and treats a failed check as
 * connected. The notifier applies a connection at once but holds back a disconnection during
 * startup, where a brief false report would otherwise be announced. The service must outlive the
 * notifier, which unregisters from it on destruction.
 */
#include "app/connectivity/connectivity_status.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/store/enums/enum_table.h"

namespace app {
namespace {

constexpr std::string_view kServiceTag = "ConnectivityService";
constexpr std::string_view kNotifierTag = "ConnectivityStatus";

// Joins the kinds for the log; an empty list gives "[]".
std::string resultsText(const uiruntime::ConnectivityKinds& results) {
  std::string out = "[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out += ", ";
    out += uiruntime::wire_value(results[i]);
  }
  return out + "]";
}

LogDetails withError(std::exception_ptr error) {
  return LogDetails{.code = std::nullopt, .context = {}, .data = {}, .error = std::move(error), .stackTrace = std::nullopt};
}

}  // namespace

// One kind other than none is enough, even beside a none entry. An empty list counts as no
// connection.
bool hasNetworkConnection(const uiruntime::ConnectivityKinds& results) {
  return std::any_of(results.begin(), results.end(),
                     [](uiruntime::ConnectivityKind kind) { return kind != uiruntime::ConnectivityKind::none; });
}

ConnectivityService::ConnectivityService(uiruntime::Connectivity& facility, LoggingService& logging)
    : facility_(facility), logging_(logging) {
  logging_.info("Setting up connectivity monitoring", kServiceTag);
  // Registered before the first check, so a change that comes between the two is not missed.
  subscription_ = facility_.add_listener([this](const uiruntime::ConnectivityKinds& results) { onChange(results); });
  checkInitialConnectivity();
}

ConnectivityService::~ConnectivityService() { close(); }

uiruntime::ListenerId ConnectivityService::listen(StatusListener listener) {
  return listeners_.add(std::move(listener));
}

bool ConnectivityService::unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }

void ConnectivityService::onChange(const uiruntime::ConnectivityKinds& results) {
  // Compares the whole list, not the derived status: moving from one kind of connection to another
  // still notifies with connected again, and the notifier ignores that repeat.
  if (last_report_ == results) return;
  last_report_ = results;
  const InternetStatus status = hasNetworkConnection(results) ? InternetStatus::connected : InternetStatus::disconnected;
  logging_.info("Connectivity changed: " + resultsText(results) + " -> " + textForm(status), kServiceTag);
  if (!closed_) listeners_.notify(status);
}

void ConnectivityService::checkInitialConnectivity() {
  // Stays in force when the check throws, so a failing facility is not reported as being offline.
  InternetStatus status = InternetStatus::connected;
  try {
    const uiruntime::ConnectivityKinds kinds = facility_.check();
    status = hasNetworkConnection(kinds) ? InternetStatus::connected : InternetStatus::disconnected;
    logging_.info("Initial connectivity: " + resultsText(kinds) + " -> " + textForm(status), kServiceTag);
  } catch (...) {
    logging_.warning("Error checking initial connectivity; defaulting to connected", kServiceTag,
                     withError(std::current_exception()));
  }
  if (!closed_) listeners_.notify(status);
}

// Asks the facility afresh and returns the answer without notifying listeners or touching
// last_report_.
InternetStatus ConnectivityService::currentStatus() {
  try {
    return hasNetworkConnection(facility_.check()) ? InternetStatus::connected : InternetStatus::disconnected;
  } catch (...) {
    logging_.warning("Error checking connectivity; assuming connected", kNotifierTag,
                     withError(std::current_exception()));
    return InternetStatus::connected;
  }
}

// May run twice, by an explicit call and again from the destructor; the flag makes the second call
// do nothing. Removing the facility's listener matters because its callback captures this.
void ConnectivityService::close() {
  if (closed_) return;
  closed_ = true;
  if (subscription_) facility_.remove_listener(*subscription_);
  subscription_.reset();
  listeners_.clear();
}

ConnectivityStatusNotifier::ConnectivityStatusNotifier(ConnectivityService& service, Scheduler& scheduler,
                                                       LoggingService& logging)
    : service_(service), logging_(logging), startup_(scheduler), deferred_(scheduler), initial_(scheduler) {
  // The service's own first notification happens inside its constructor, before anyone can listen,
  // so the notifier asks for the status itself through the scheduler.
  initial_.start(std::chrono::milliseconds(0), [this] { updateFromInternetStatus(service_.currentStatus()); });
  // Ending the window affects later reports only; a disconnection already deferred keeps its
  // timer.
  startup_.start(kStartupWindow, [this] {
    starting_ = false;
    logging_.info("Startup stabilization window ended", kNotifierTag);
  });
  subscription_ = service_.listen([this](InternetStatus report) { updateFromInternetStatus(report); });
}

ConnectivityStatusNotifier::~ConnectivityStatusNotifier() {
  logging_.info("Disposing connectivity status notifier", kNotifierTag);
  // All three timer callbacks capture this, as does the service's listener, so each is withdrawn
  // here.
  deferred_.cancel();
  startup_.cancel();
  initial_.cancel();
  service_.unlisten(subscription_);
}

void ConnectivityStatusNotifier::setState(ConnectivityStatus next) {
  // Set before notifying, so listeners that read the notifier see the new status.
  state_ = next;
  listeners_.notify(next);
}

void ConnectivityStatusNotifier::updateFromInternetStatus(InternetStatus report) {
  const ConnectivityStatus mapped =
      report == InternetStatus::connected ? ConnectivityStatus::connected : ConnectivityStatus::disconnected;
  logging_.info("_updateFromInternetStatus: " + textForm(report) + " (was: " + textForm(state_) + ")", kNotifierTag);
  if (mapped == ConnectivityStatus::connected) {
    // A connection that returns before the hold runs out cancels the deferred disconnection, so
    // listeners never hear of that drop.
    deferred_.cancel();
    if (state_ != ConnectivityStatus::connected) {
      const ConnectivityStatus old = state_;
      setState(ConnectivityStatus::connected);
      logging_.info("Connectivity changed: " + textForm(old) + " -> " + textForm(state_), kNotifierTag);
    }
    return;
  }
  if (starting_) {
    logging_.info("Deferring disconnected during startup for 800ms", kNotifierTag);
    deferred_.start(kDisconnectHold, [this] {
      // A second disconnected report after the startup window is applied directly and can get
      // there before this timer; the test avoids announcing it twice.
      if (state_ == ConnectivityStatus::disconnected) return;
      setState(ConnectivityStatus::disconnected);
      logging_.info("Connectivity changed (deferred): -> " + textForm(state_), kNotifierTag);
    });
    return;
  }
  // Past startup a disconnection applies at once, and a repeat of the current status notifies
  // nobody.
  if (mapped != state_) {
    const ConnectivityStatus old = state_;
    setState(mapped);
    logging_.info("Connectivity changed: " + textForm(old) + " -> " + textForm(state_), kNotifierTag);
  }
}

}  // namespace app
