#pragma once
// The network watch of the main window: the platform's connectivity
// reports, the status and the measured quality, the banner they choose and
// the strip's model, built together and torn down in the reverse order.
#include <memory>

#include "app/connectivity/connectivity_banner.h"
#include "app/connectivity/connectivity_banner_model.h"
#include "app/connectivity/connectivity_status.h"
#include "app/connectivity/network_quality.h"

namespace uiruntime {
class Connectivity;
}

namespace app {

class HttpClient;
class LoggingService;
class Scheduler;

class ConnectivityWorld {
 public:
  // `client` is the main backend client, whose timing interceptor the
  // quality reads.
  ConnectivityWorld(uiruntime::Connectivity& facility, const HttpClient& client, Scheduler& scheduler,
                    LoggingService& logging);
  ~ConnectivityWorld();
  ConnectivityWorld(const ConnectivityWorld&) = delete;
  ConnectivityWorld& operator=(const ConnectivityWorld&) = delete;

  ConnectivityStatusNotifier& status() { return status_; }
  NetworkQualityNotifier& quality() { return quality_; }
  ConnectivityBannerNotifier& banners() { return banners_; }
  ConnectivityBannerModel& bannerModel() { return model_; }

 private:
  ConnectivityService service_;
  ConnectivityStatusNotifier status_;
  NetworkTimingSource timing_;
  NetworkQualityService assessor_;
  NetworkQualityNotifier quality_;
  ConnectivityBannerPolicy policy_;
  ConnectivityBannerNotifier banners_;
  uiruntime::ListenerId status_listener_;
  uiruntime::ListenerId quality_listener_;
  ConnectivityBannerModel model_;
};

}  // namespace app
