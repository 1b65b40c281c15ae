/*
 * Translates the chosen banner type and the measured quality into the strip's words, colour and
 * glyph, and passes dismissals back to the banner notifier. A change from either notifier leads to
 * a refresh, which reads both again, stores the look and signals QML. Both notifiers must outlive
 * the model, whose destructor unregisters from them.
 */
#include "app/connectivity/connectivity_banner_model.h"

#include "app/connectivity/connectivity_banner.h"
#include "app/connectivity/network_quality.h"
#include "app/shell/controls/shared_control_rules.h"

namespace app {
namespace {

// Glyphs of the Material Icons font: wifi_off, network_check, wifi.
constexpr char16_t kOfflineGlyph = u'\ue648';
constexpr char16_t kSlowGlyph = u'\ue64f';
constexpr char16_t kOnlineGlyph = u'\ue63e';

}  // namespace

ConnectivityBannerLook connectivityBannerLook(ConnectivityBannerType type, NetworkQuality quality) {
  switch (type) {
    case ConnectivityBannerType::offline:
      return {.text = QStringLiteral("You're offline, so some features won't load. Try switching networks."),
              .background = QStringLiteral("#BB1411"),
              .icon = QString(QChar(kOfflineGlyph)),
              .closable = false,
              .displayMs = 0};
    case ConnectivityBannerType::slow:
      return {.text = networkQualityText(quality),
              .background = QStringLiteral("#CC7A00"),
              .icon = QString(QChar(kSlowGlyph)),
              .closable = true,
              .displayMs = 0};
    // The 1700 ms display is shorter than the notifier's 2 second hold, which remains as a
    // backstop if the view does not dismiss the banner.
    case ConnectivityBannerType::backOnline:
      return {.text = QStringLiteral("You're back online!"),
              .background = QStringLiteral("#479E4C"),
              .icon = QString(QChar(kOnlineGlyph)),
              .closable = false,
              .displayMs = 1700};
    // No banner gives the default look: empty strings, not closable, no display time.
    case ConnectivityBannerType::none:
      break;
  }
  return {};
}

ConnectivityBannerModel::ConnectivityBannerModel(ConnectivityBannerNotifier& banners, NetworkQualityNotifier* quality,
                                                 QObject* parent)
    : QObject(parent), banners_(banners), quality_(quality) {
  banner_listener_ = banners_.listen([this](const ConnectivityBannerState&) { refresh(); });
  if (quality_ != nullptr) quality_listener_ = quality_->listen([this](NetworkQuality) { refresh(); });
  // A banner may already be showing, so the first look is taken now and not at the next change.
  refresh();
}

ConnectivityBannerModel::~ConnectivityBannerModel() {
  // The callbacks capture this and must not be called once the model is gone.
  banners_.unlisten(banner_listener_);
  if (quality_ != nullptr) quality_->unlisten(quality_listener_);
}

void ConnectivityBannerModel::refresh() {
  // Type and look are both stored before the signal, because QML reads the getters again in
  // response to it.
  type_ = banners_.state().type;
  look_ = connectivityBannerLook(type_, quality_ != nullptr ? quality_->state() : NetworkQuality::unknown);
  emit changed();
}

// Reads the notifier at each call, unlike the text, which is fixed at the last refresh.
QString ConnectivityBannerModel::quality() const {
  const std::string_view name = memberName(quality_ != nullptr ? quality_->state() : NetworkQuality::unknown);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void ConnectivityBannerModel::dismiss(bool manual) { banners_.dismiss(manual); }

}  // namespace app
