/*
 * Builds the watch in dependency order, since later members take references to earlier ones, then
 * forwards each status and quality change to the banner notifier.
 */
#include "app/connectivity/connectivity_world.h"

#include <chrono>

namespace app {

ConnectivityWorld::ConnectivityWorld(uiruntime::Connectivity& facility, const HttpClient& client,
                                     Scheduler& scheduler, LoggingService& logging)
    : service_(facility, logging),
      status_(service_, scheduler, logging),
      timing_(client),
      assessor_(timing_, logging),
      quality_(assessor_, status_, scheduler, logging),
      banners_(status_.state(), quality_.state(), policy_, scheduler, [] { return std::chrono::steady_clock::now(); },
               logging),
      model_(banners_, &quality_) {
  status_listener_ = status_.listen([this](ConnectivityStatus next) { banners_.statusChanged(next); });
  quality_listener_ = quality_.listen([this](NetworkQuality next) { banners_.qualityChanged(next); });
}

ConnectivityWorld::~ConnectivityWorld() {
  // Both callbacks use banners_, which is destroyed before status_ and quality_, so they are
  // removed while it still exists.
  status_.unlisten(status_listener_);
  quality_.unlisten(quality_listener_);
}

}  // namespace app
