// The overlay's outage banner and the tracking-event service's session.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/shell/providers/overlay_outage_bridge.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace app::test {
namespace {

// Every call to setOutageBanner adds an entry, an empty one included, so a test can count how
// often the banner was set or cleared. Only the latest handler is kept, which lets an empty one
// show that it was taken back.
class RecordingOverlay final : public OverlayOutageTarget {
 public:
  void setOutageBanner(std::optional<OverlayOutageNotice> banner) override { banners.push_back(std::move(banner)); }
  void setStatusPageHandler(std::function<void()> handler) override { this->handler = std::move(handler); }
  std::vector<std::optional<OverlayOutageNotice>> banners;
  std::function<void()> handler;
};

TEST(OverlayOutageBridge, WhichSeveritiesAreSevere) {
  using S = ServiceOutageSeverity;
  for (const S severity : allMembers<S>()) {
    // Severe here means severe enough for a banner, so minor and warning count too. The isSevere
    // flag inside a banner is narrower: the next test expects it for major and critical only.
    const bool severe = severity == S::critical || severity == S::major || severity == S::minor || severity == S::warning;
    EXPECT_EQ(isSevereOutage(severity), severe) << memberName(severity);
  }
  EXPECT_FALSE(isSevereOutage(S::unknown));
}

TEST(OverlayOutageBridge, SevereNoticesBecomeTheOverlaysBanner) {
  // severe and statusPage are compared only when banner is true, since the loop moves on once
  // overlayBannerFor returns nothing. The minor row shows a plain http link leaving hasStatusPage
  // false while the banner still appears.
  struct Case {
    ServiceOutageSeverity severity;
    std::optional<std::string> link;
    bool banner;
    bool severe;
    bool statusPage;
  };
  const Case cases[] = {
      {ServiceOutageSeverity::normal, {}, false, false, false},
      {ServiceOutageSeverity::celebration, "https://status.example", false, false, false},
      {ServiceOutageSeverity::major, "https://status.example", true, true, true},
      {ServiceOutageSeverity::critical, {}, true, true, false},
      {ServiceOutageSeverity::minor, "http://status.example", true, false, false},
      // A link that parses with the https scheme is offered, whatever it names.
      {ServiceOutageSeverity::warning, "https://", true, false, true},
      {ServiceOutageSeverity::warning, "https://status example", true, false, false},
  };
  for (const Case& c : cases) {
    std::optional<Text> link;
    if (c.link) link = toText(*c.link);
    const ServiceOutage notice(ServiceOutageFields{
        .message = U"Delays", .severity = c.severity, .isPersistent = false, .actionUrl = link, .actionLabel = {}});
    const auto banner = overlayBannerFor(notice);
    ASSERT_EQ(banner.has_value(), c.banner) << memberName(c.severity);
    if (!banner) continue;
    EXPECT_EQ((*banner)->message, U"Delays");
    EXPECT_EQ((*banner)->isSevere, c.severe) << memberName(c.severity);
    EXPECT_EQ((*banner)->hasStatusPage, c.statusPage) << memberName(c.severity);
  }

  RecordingOverlay overlay;
  int opened = 0;
  {
    // The inner scope ends the bridge before the checks below, so they see what its destruction
    // leaves behind. The handler must therefore be run inside the scope. onNotice accounts for one
    // of the two recorded banners, and the bridge itself sets the other.
    OverlayOutageBridge bridge(overlay, [&opened] { ++opened; });
    ASSERT_TRUE(overlay.handler);
    overlay.handler();
    bridge.onNotice(std::nullopt);
  }
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(overlay.handler);
  ASSERT_EQ(overlay.banners.size(), 2u);
  EXPECT_FALSE(overlay.banners.back().has_value());
}

}  // namespace
}  // namespace app::test
