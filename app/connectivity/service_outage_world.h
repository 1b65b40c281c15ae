#pragma once
// The service-outage watch of the signed-in program: the backend's notice
// fetched by the monitor, mirrored into the overlay (its badge, card and
// status-page button) and shown in the main window's outage banner (with
// the restored notice once a severe outage ends), the status page opened
// in the browser.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connectivity/outage_banner_model.h"
#include "app/connectivity/service_outage.h"
#include "app/shell/providers/overlay_outage_bridge.h"

namespace app {

class ApiRunner;
class DetachedTasks;
class HttpClient;
class LoggingService;
class Scheduler;

// Opens the current notice's https status page; the failure's words when
// it could not.
using OpenStatusPage = std::function<std::optional<std::string>(const QUrl& page)>;
// A stream of events that suggest trouble (the main window regained the
// focus, recognition is reconnecting or failed): subscribing gives the
// call that ends the subscription.
using OutageTrigger = std::function<std::function<void()>(std::function<void()> onEvent)>;

class ServiceOutageWorld {
 public:
  ServiceOutageWorld(HttpClient& client, ApiRunner& runner, std::string appVersion, OverlayOutageTarget& overlay,
                     OpenStatusPage open, ShowOutageError showError, Scheduler& scheduler, DetachedTasks& tasks, LoggingService& logging,
                     std::vector<OutageTrigger> triggers = {},
                     ServiceOutageMonitor::Clock clock = [] { return std::chrono::steady_clock::now(); });
  ~ServiceOutageWorld();
  ServiceOutageWorld(const ServiceOutageWorld&) = delete;
  ServiceOutageWorld& operator=(const ServiceOutageWorld&) = delete;

  ServiceOutageMonitor& monitor() { return monitor_; }
  OutageBannerModel& bannerModel() { return banner_; }
  // Whether the restored notice is due (its 5 s run).
  bool restoredDue() const { return restored_.state(); }
  // The current notice's status page, when it has an https one; a failure
  // is logged and its words returned.
  std::optional<std::string> openStatusPage();

 private:
  LoggingService& logging_;
  OpenStatusPage open_;
  ServiceOutageApi api_;
  ServiceOutageRepository repository_;
  ServiceOutageMonitor monitor_;
  OverlayOutageBridge bridge_;
  OutageBannerNotifier restored_;
  OutageBannerModel banner_;
  uiruntime::ListenerId listener_;
  std::vector<std::function<void()>> unsubscribe_;
};

}  // namespace app
