/*
 * Joins the outage monitor to the overlay bridge and the banner objects, and opens the status page
 * for both. A notice travels from the API through the repository to the monitor, whose listener
 * hands it to the bridge, while the banner objects are given the monitor itself. Outside triggers
 * only prompt the monitor to fetch. Several callbacks capture this object, so the destructor ends
 * the outside subscriptions before any member goes.
 */
#include "app/connectivity/service_outage_world.h"

#include <chrono>
#include <exception>

#include "app/core/logging/logging_service.h"

namespace app {

ServiceOutageWorld::ServiceOutageWorld(HttpClient& client, ApiRunner& runner, std::string appVersion,
                                       OverlayOutageTarget& overlay, OpenStatusPage open, ShowOutageError showError,
                                       Scheduler& scheduler,
                                       DetachedTasks& tasks, LoggingService& logging,
                                       std::vector<OutageTrigger> triggers, ServiceOutageMonitor::Clock clock)
    : logging_(logging),
      open_(std::move(open)),
      api_(client),
      repository_(api_, runner, std::move(appVersion)),
      monitor_(repository_, scheduler, tasks, std::move(clock), logging),
      bridge_(overlay, [this] { openStatusPage(); }),
      restored_(monitor_, scheduler, [this] { banner_.clearDismissed(); }),
      banner_(monitor_, restored_, [this] { return openStatusPage(); }, std::move(showError)) {
  listener_ = monitor_.listen(
      [this](const std::optional<ServiceOutage>&, const std::optional<ServiceOutage>& next) { bridge_.onNotice(next); });
  // Hands over the state held now, so the bridge starts from it without waiting for the listener's
  // first call.
  bridge_.onNotice(monitor_.state());
  for (const OutageTrigger& trigger : triggers) {
    if (trigger) unsubscribe_.push_back(trigger([this] { monitor_.trigger(); }));
  }
}

ServiceOutageWorld::~ServiceOutageWorld() {
  // These subscriptions call into monitor_, so they end here, while it still exists.
  for (const std::function<void()>& unsubscribe : unsubscribe_) {
    if (unsubscribe) unsubscribe();
  }
  monitor_.unlisten(listener_);
}

std::optional<std::string> ServiceOutageWorld::openStatusPage() {
  const std::optional<ServiceOutage>& notice = monitor_.state();
  const std::optional<QUrl> page = notice ? actionUri(*notice) : std::nullopt;
  // No result means either that there was no https page to open or that opening it succeeded; only
  // a failure gives words.
  if (!page) return std::nullopt;
  std::optional<std::string> failure;
  try {
    failure = open_ ? open_(*page) : std::optional<std::string>("no browser to open it in");
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "the status page could not be opened";
  }
  if (failure) logging_.warning("Could not open the outage status page", "ServiceOutage", LogDetails{});
  return failure;
}

}  // namespace app
