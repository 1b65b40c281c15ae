#pragma once
// The service-outage notice mirrored into the overlay: a severe-enough
// notice becomes the overlay's banner (with the status-page action only for
// an https link), anything else none. Built, it wires the overlay's
// status-page request; disposed, it unwires it and clears the banner.
#include <functional>
#include <optional>

#include "app/store/records/overlay_records.h"
#include "app/store/records/preference_records.h"

namespace app {

// The overlay as the bridge drives it.
class OverlayOutageTarget {
 public:
  virtual ~OverlayOutageTarget() = default;
  virtual void setOutageBanner(std::optional<OverlayOutageNotice> banner) = 0;
  virtual void setStatusPageHandler(std::function<void()> handler) = 0;
};

// Critical, major, minor and warning are shown.
bool isSevereOutage(ServiceOutageSeverity severity);
std::optional<OverlayOutageNotice> overlayBannerFor(const std::optional<ServiceOutage>& notice);

class OverlayOutageBridge {
 public:
  OverlayOutageBridge(OverlayOutageTarget& overlay, std::function<void()> openStatusPage);
  ~OverlayOutageBridge();
  OverlayOutageBridge(const OverlayOutageBridge&) = delete;
  OverlayOutageBridge& operator=(const OverlayOutageBridge&) = delete;

  // The current notice, at once when built and on every change.
  void onNotice(const std::optional<ServiceOutage>& notice);

 private:
  OverlayOutageTarget& overlay_;
};

}  // namespace app
