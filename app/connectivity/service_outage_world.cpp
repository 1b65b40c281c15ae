#include "app/connectivity/service_outage_world.h"

#include <chrono>

#include "app/core/logging/logging_service.h"

namespace app {

ServiceOutageWorld::ServiceOutageWorld(HttpClient& client, ApiRunner& runner, std::string appVersion,
                                       OverlayOutageTarget& overlay, OpenStatusPage open, Scheduler& scheduler,
                                       DetachedTasks& tasks, LoggingService& logging,
                                       std::vector<OutageTrigger> triggers, ServiceOutageMonitor::Clock clock)
    : logging_(logging),
      open_(std::move(open)),
      api_(client),
      repository_(api_, runner, std::move(appVersion)),
      monitor_(repository_, scheduler, tasks, std::move(clock), logging),
      bridge_(overlay, [this] { openStatusPage(); }) {
  listener_ = monitor_.listen(
      [this](const std::optional<ServiceOutage>&, const std::optional<ServiceOutage>& next) { bridge_.onNotice(next); });
  bridge_.onNotice(monitor_.state());
  for (const OutageTrigger& trigger : triggers) {
    if (trigger) unsubscribe_.push_back(trigger([this] { monitor_.trigger(); }));
  }
}

ServiceOutageWorld::~ServiceOutageWorld() {
  for (const std::function<void()>& unsubscribe : unsubscribe_) {
    if (unsubscribe) unsubscribe();
  }
  monitor_.unlisten(listener_);
}

void ServiceOutageWorld::openStatusPage() {
  const std::optional<ServiceOutage>& notice = monitor_.state();
  const std::optional<QUrl> page = notice ? actionUri(*notice) : std::nullopt;
  if (!page) return;
  bool opened = false;
  try {
    opened = open_ && open_(*page);
  } catch (...) {
    opened = false;
  }
  if (!opened) logging_.warning("Could not open the outage status page", "ServiceOutage", LogDetails{});
}

}  // namespace app
