#pragma once
// The backend's service-outage notice: fetched at start, every 120 s and
// sooner when something suggests trouble (at most once in 10 s), kept
// through failed fetches; and the short "restored" notice once a severe
// outage ends.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QUrl>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/restartable_timer.h"
#include "app/store/records/preference_records.h"
#include "base/json.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class ApiRunner;
class DetachedTasks;
class HttpClient;
class LoggingService;

inline constexpr const char* kOutagePath = "/v1/tarvik/outage/tarvik_outage";
inline constexpr const char* kOutageDeviceType = "DAREDUZIV_DESKTOP";

// The notice a reply stands for: an active one with a message, else none.
// Throws std::invalid_argument when a key holds a value of another kind
// (a missing or null key takes its default).
std::optional<ServiceOutage> outageFromReply(const base::Json& reply);
// The status-page link, only when it is an https address.
std::optional<QUrl> actionUri(const ServiceOutage& notice);

class ServiceOutageApi {
 public:
  explicit ServiceOutageApi(HttpClient& client) : client_(client) {}
  // The reply's JSON; an empty or unreadable body throws.
  QCoro::Task<base::Json> fetchOutage(std::string deviceType, std::string appVersion);

 private:
  HttpClient& client_;
};

// Where the monitor gets the notice from.
class OutageSource {
 public:
  virtual ~OutageSource() = default;
  virtual QCoro::Task<Outcome<std::optional<ServiceOutage>>> fetchCurrentOutage() = 0;
};

class ServiceOutageRepository final : public OutageSource {
 public:
  // `appVersion`: the app's version, sent normalised as the update resolve
  // sends it ("0.6.82" for "0.6.82-dogfood").
  ServiceOutageRepository(ServiceOutageApi& api, ApiRunner& runner, std::string appVersion);
  QCoro::Task<Outcome<std::optional<ServiceOutage>>> fetchCurrentOutage() override;

 private:
  ServiceOutageApi& api_;
  ApiRunner& runner_;
  std::string app_version_;
};

class ServiceOutageMonitor {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using NoticeListener =
      std::function<void(const std::optional<ServiceOutage>& previous, const std::optional<ServiceOutage>& next)>;

  static constexpr std::chrono::seconds kPeriod{120};
  static constexpr std::chrono::seconds kTriggerSpacing{10};

  // Starts the periodic fetch and the first one, as soon as the event loop
  // runs.
  ServiceOutageMonitor(OutageSource& source, Scheduler& scheduler, DetachedTasks& tasks, Clock clock,
                       LoggingService& logging);
  ~ServiceOutageMonitor();
  ServiceOutageMonitor(const ServiceOutageMonitor&) = delete;
  ServiceOutageMonitor& operator=(const ServiceOutageMonitor&) = delete;

  const std::optional<ServiceOutage>& state() const { return state_; }
  uiruntime::ListenerId listen(NoticeListener listener) { return listeners_.add(std::move(listener)); }
  bool unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }

  // One fetch. Of fetches that overlap, only the one started last sets the
  // notice: an older reply finishing later would bring back a notice the
  // newer one cleared.
  QCoro::Task<> refresh();
  // A fetch unless the latest one started less than 10 s ago.
  QCoro::Task<> refreshIfDue();
  // Something suggests trouble (the window regained the focus, recognition
  // or a dictation failed): refreshIfDue in the background.
  void trigger();

 private:
  void scheduleTick();
  void spawn(std::function<QCoro::Task<>()> start);

  OutageSource& source_;
  Scheduler& scheduler_;
  DetachedTasks& tasks_;
  Clock clock_;
  LoggingService& logging_;
  std::optional<ServiceOutage> state_;
  std::optional<std::chrono::steady_clock::time_point> last_check_at_;
  std::uint64_t fetches_started_ = 0;
  // The fetch (in start order) whose answer the state holds.
  std::uint64_t fetch_applied_ = 0;
  RestartableTimer periodic_;
  RestartableTimer first_;
  uiruntime::Listeners<std::optional<ServiceOutage>, std::optional<ServiceOutage>> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True for 5 s once a severe notice ends; a new notice ends it early.
class OutageBannerNotifier {
 public:
  static constexpr std::chrono::seconds kRestoredFor{5};

  // `clearDismissed` forgets the notice the user closed.
  OutageBannerNotifier(ServiceOutageMonitor& monitor, Scheduler& scheduler, std::function<void()> clearDismissed);
  ~OutageBannerNotifier();
  OutageBannerNotifier(const OutageBannerNotifier&) = delete;
  OutageBannerNotifier& operator=(const OutageBannerNotifier&) = delete;

  bool state() const { return restored_; }
  uiruntime::ListenerId listen(std::function<void(bool)> listener) { return listeners_.add(std::move(listener)); }
  bool unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }
  void hide();

 private:
  void set(bool restored);

  ServiceOutageMonitor& monitor_;
  std::function<void()> clear_dismissed_;
  bool restored_ = false;
  RestartableTimer timer_;
  uiruntime::ListenerId subscription_;
  uiruntime::Listeners<bool> listeners_;
};

// The notice the banners show while the restored flag is up.
ServiceOutage restoredNotice();

}  // namespace app
