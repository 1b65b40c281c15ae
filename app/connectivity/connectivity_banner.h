#pragma once
// Which connectivity banner the main window shows: offline (after a drop
// has lasted), back online (once per reconnection, for a moment) or slow
// (while the measured quality is poor), with a closed or cleared banner
// kept from coming straight back.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/core/time/restartable_timer.h"
#include "app/store/enums/telemetry_enums.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;

using BannerClock = std::function<std::chrono::steady_clock::time_point()>;
using BannerTime = std::chrono::steady_clock::time_point;

struct ConnectivityBannerState {
  ConnectivityBannerType type = ConnectivityBannerType::none;
  // When each type was last dismissed, by the user or by itself.
  std::map<ConnectivityBannerType, BannerTime> dismissedAt;
  // A window set by the user's dismissal; the default applies without.
  std::map<ConnectivityBannerType, std::chrono::milliseconds> suppressFor;
  std::optional<BannerTime> backOnlineUntil;
};

// What one decision looks at.
struct ConnectivityBannerSnapshot {
  std::optional<ConnectivityStatus> status;
  std::optional<NetworkQuality> quality;
  std::optional<ConnectivityStatus> previousStatus;
  std::optional<NetworkQuality> previousQuality;
  std::optional<BannerTime> offlineSince;
  bool wasOffline = false;
  bool reconnectHandled = false;
  ConnectivityBannerType currentType = ConnectivityBannerType::none;
  std::optional<BannerTime> backOnlineUntil;
  BannerTime now;
};

struct ConnectivityBannerDecision {
  ConnectivityBannerType type = ConnectivityBannerType::none;
  // Applying it marks the reconnection as handled.
  bool handlesReconnect = false;
};

// The rules; a test may replace them.
class ConnectivityBannerPolicy {
 public:
  static constexpr std::chrono::seconds kBackOnlineHold{2};
  static constexpr std::chrono::minutes kDefaultSuppression{15};
  static constexpr std::chrono::hours kManualSuppression{1};

  virtual ~ConnectivityBannerPolicy() = default;
  virtual ConnectivityBannerDecision decide(const ConnectivityBannerSnapshot& snapshot) const;
  virtual bool isAllowed(ConnectivityBannerType type, BannerTime now,
                         const std::map<ConnectivityBannerType, BannerTime>& dismissedAt,
                         const std::map<ConnectivityBannerType, std::chrono::milliseconds>& suppressFor) const;
};

class ConnectivityBannerNotifier {
 public:
  using StateListener = std::function<void(const ConnectivityBannerState&)>;

  static constexpr std::chrono::milliseconds kDebounce{300};
  static constexpr std::chrono::milliseconds kOfflineConfirmation{400};
  static constexpr std::chrono::milliseconds kSuppressionSlack{50};

  // No evaluation runs until the first change.
  ConnectivityBannerNotifier(ConnectivityStatus status, NetworkQuality quality, const ConnectivityBannerPolicy& policy,
                             Scheduler& scheduler, BannerClock clock, LoggingService& logging);
  ~ConnectivityBannerNotifier();
  ConnectivityBannerNotifier(const ConnectivityBannerNotifier&) = delete;
  ConnectivityBannerNotifier& operator=(const ConnectivityBannerNotifier&) = delete;

  const ConnectivityBannerState& state() const { return state_; }
  uiruntime::ListenerId listen(StateListener listener) { return listeners_.add(std::move(listener)); }
  bool unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }

  // The connectivity status or the network quality changed to `next`.
  void statusChanged(ConnectivityStatus next);
  void qualityChanged(NetworkQuality next);
  // The user closed the banner (manual) or its display ended.
  void dismiss(bool manual);
  void evaluate();

 private:
  void requestEvaluation();
  void confirmOffline();
  void activate(const ConnectivityBannerDecision& decision, BannerTime now);
  void dismissAt(bool manual, BannerTime now);
  void publish(ConnectivityBannerState next);
  RestartableTimer& suppressionTimer(ConnectivityBannerType type);

  const ConnectivityBannerPolicy& policy_;
  Scheduler& scheduler_;
  BannerClock clock_;
  LoggingService& logging_;
  ConnectivityBannerState state_;
  // What the decisions follow.
  std::optional<ConnectivityStatus> status_;
  std::optional<NetworkQuality> quality_;
  std::optional<ConnectivityStatus> previous_status_;
  std::optional<NetworkQuality> previous_quality_;
  std::optional<BannerTime> offline_since_;
  bool was_offline_ = false;
  bool reconnect_handled_ = false;
  bool evaluating_ = false;
  RestartableTimer debounce_;
  RestartableTimer offline_confirmation_;
  RestartableTimer hard_timeout_;
  std::map<ConnectivityBannerType, std::unique_ptr<RestartableTimer>> suppression_;
  uiruntime::Listeners<ConnectivityBannerState> listeners_;
};

}  // namespace app
