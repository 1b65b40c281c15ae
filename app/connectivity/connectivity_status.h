#pragma once
// Whether this computer has a network link: the service turns the
// platform's reports into connected or disconnected, and the notifier
// holds the module's one current status, holding back a "no network"
// reported in the first moments after start so that the offline banner
// does not flash.
#include <chrono>
#include <functional>
#include <string_view>

#include "app/core/time/restartable_timer.h"
#include "app/store/enums/telemetry_enums.h"
#include "uiruntime/plugins/connectivity/connectivity.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;

// True when any link kind is other than none; no kinds at all is false.
bool hasNetworkConnection(const uiruntime::ConnectivityKinds& results);

class ConnectivityService {
 public:
  using StatusListener = std::function<void(InternetStatus)>;

  // Listens to the platform's changes (a report equal to the one before
  // is dropped) and reports the current status once.
  ConnectivityService(uiruntime::Connectivity& facility, LoggingService& logging);
  ~ConnectivityService();
  ConnectivityService(const ConnectivityService&) = delete;
  ConnectivityService& operator=(const ConnectivityService&) = delete;

  // Every later status; nothing is replayed to a new listener.
  uiruntime::ListenerId listen(StatusListener listener);
  bool unlisten(uiruntime::ListenerId id);
  // The platform asked once and its answer reported: connected when it
  // cannot tell.
  void checkInitialConnectivity();
  // The platform's answer now, reported to nobody; connected when it
  // cannot tell.
  InternetStatus currentStatus();
  // No status is reported after this.
  void close();

 private:
  void onChange(const uiruntime::ConnectivityKinds& results);

  uiruntime::Connectivity& facility_;
  LoggingService& logging_;
  uiruntime::Listeners<InternetStatus> listeners_;
  std::optional<uiruntime::ListenerId> subscription_;
  std::optional<uiruntime::ConnectivityKinds> last_report_;
  bool closed_ = false;
};

class ConnectivityStatusNotifier {
 public:
  using StateListener = std::function<void(ConnectivityStatus)>;

  static constexpr std::chrono::milliseconds kStartupWindow{1200};
  static constexpr std::chrono::milliseconds kDisconnectHold{800};

  // Starts the start-up window and the initial check (on the scheduler,
  // not awaited) and follows the service.
  ConnectivityStatusNotifier(ConnectivityService& service, Scheduler& scheduler, LoggingService& logging);
  ~ConnectivityStatusNotifier();
  ConnectivityStatusNotifier(const ConnectivityStatusNotifier&) = delete;
  ConnectivityStatusNotifier& operator=(const ConnectivityStatusNotifier&) = delete;

  ConnectivityStatus state() const { return state_; }
  uiruntime::ListenerId listen(StateListener listener) { return listeners_.add(std::move(listener)); }
  bool unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }

  // One report applied.
  void updateFromInternetStatus(InternetStatus report);

 private:
  void setState(ConnectivityStatus next);

  ConnectivityService& service_;
  LoggingService& logging_;
  ConnectivityStatus state_ = ConnectivityStatus::unknown;
  bool starting_ = true;
  RestartableTimer startup_;
  RestartableTimer deferred_;
  RestartableTimer initial_;
  uiruntime::ListenerId subscription_;
  uiruntime::Listeners<ConnectivityStatus> listeners_;
};

}  // namespace app
