/*
 * Turns each service-outage notice into the overlay's banner, or into no banner. The bridge stores
 * no notice: its constructor only sets the status-page handler, so a banner first appears through
 * onNotice. The overlay is held by reference and used again in the destructor, so it must outlive
 * the bridge.
 */
#include "app/shell/providers/overlay_outage_bridge.h"

#include <utility>

#include "app/connectivity/service_outage.h"
#include "app/store/records/text.h"

namespace app {

bool isSevereOutage(ServiceOutageSeverity severity) {
  switch (severity) {
    case ServiceOutageSeverity::critical:
    case ServiceOutageSeverity::major:
    case ServiceOutageSeverity::minor:
    case ServiceOutageSeverity::warning: return true;
    default: return false;
  }
}

// A minor or warning notice still gets a banner, but with isSevere false; only critical and major
// set it.
std::optional<OverlayOutageNotice> overlayBannerFor(const std::optional<ServiceOutage>& notice) {
  if (!notice || !isSevereOutage((*notice)->severity)) return std::nullopt;
  const ServiceOutageSeverity severity = (*notice)->severity;
  return OverlayOutageNotice(OverlayOutageNoticeFields{
      .message = (*notice)->message,
      .isSevere = severity == ServiceOutageSeverity::critical || severity == ServiceOutageSeverity::major,
      .hasStatusPage = actionUri(*notice).has_value()});
}

OverlayOutageBridge::OverlayOutageBridge(OverlayOutageTarget& overlay, std::function<void()> openStatusPage)
    : overlay_(overlay) {
  overlay_.setStatusPageHandler(std::move(openStatusPage));
}

OverlayOutageBridge::~OverlayOutageBridge() {
  overlay_.setStatusPageHandler({});
  overlay_.setOutageBanner(std::nullopt);
}

void OverlayOutageBridge::onNotice(const std::optional<ServiceOutage>& notice) {
  overlay_.setOutageBanner(overlayBannerFor(notice));
}

}  // namespace app
