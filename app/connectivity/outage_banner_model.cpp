/*
 * Works out what the outage banner shows from the monitor's notice, the restored flag and the
 * notice the user last closed. A change in either source, or a close, leads to refresh, which
 * rebuilds the notice and its look together and emits changed. The getters and the two user
 * actions read that stored pair, so they act on what is on display.
 */
#include "app/connectivity/outage_banner_model.h"

#include <utility>

#include "app/connectivity/service_outage.h"

namespace app {

namespace {

// Glyphs of the Material Icons font: error, warning, check_circle,
// celebration, info.
constexpr char16_t kErrorGlyph = u'\ue000';
constexpr char16_t kWarningGlyph = u'\ue002';
constexpr char16_t kNormalGlyph = u'\ue86c';
constexpr char16_t kCelebrationGlyph = u'\uea65';
constexpr char16_t kInfoGlyph = u'\ue88e';

QString glyph(char16_t code) { return QString(QChar(code)); }

QString textOf(const Text& text) { return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

OutageBannerLook outageBannerLook(const ServiceOutage& notice) {
  OutageBannerLook look;
  switch (notice->severity) {
    case ServiceOutageSeverity::critical:
    case ServiceOutageSeverity::major: look.alertType = "danger", look.icon = glyph(kErrorGlyph); break;
    case ServiceOutageSeverity::minor:
    case ServiceOutageSeverity::warning: look.alertType = "warning", look.icon = glyph(kWarningGlyph); break;
    case ServiceOutageSeverity::normal: look.alertType = "success", look.icon = glyph(kNormalGlyph); break;
    case ServiceOutageSeverity::celebration: look.alertType = "success", look.icon = glyph(kCelebrationGlyph); break;
    case ServiceOutageSeverity::unknown: look.alertType = "info", look.icon = glyph(kInfoGlyph); break;
  }
  look.message = textOf(notice->message);
  // The default label is given only when the link passes actionUri; an empty label also makes
  // openStatusPage do nothing.
  if (actionUri(notice)) {
    const bool labelled = notice->actionLabel && !notice->actionLabel->empty();
    look.actionLabel = labelled ? textOf(*notice->actionLabel) : QStringLiteral("View status");
  }
  look.closable = !notice->isPersistent;
  return look;
}

OutageBannerModel::OutageBannerModel(ServiceOutageMonitor& monitor, OutageBannerNotifier& restored,
                                     OpenOutageStatusPage open, ShowOutageError showError, QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      restored_(restored),
      open_(std::move(open)),
      show_error_(std::move(showError)) {
  monitor_listener_ =
      monitor_.listen([this](const std::optional<ServiceOutage>&, const std::optional<ServiceOutage>&) { refresh(); });
  restored_listener_ = restored_.listen([this](bool) { refresh(); });
  // Takes up whatever the two sources already hold, without waiting for their next change.
  refresh();
}

OutageBannerModel::~OutageBannerModel() {
  monitor_.unlisten(monitor_listener_);
  restored_.unlisten(restored_listener_);
}

void OutageBannerModel::refresh() {
  notice_ = restored_.state() ? std::optional<ServiceOutage>(restoredNotice()) : monitor_.state();
  // A persistent notice ignores an earlier dismissal. The closed notice stays remembered until
  // clearDismissed or another close, so an equal one that comes back is hidden again.
  if (notice_ && !(*notice_)->isPersistent && dismissed_ && *dismissed_ == *notice_) notice_.reset();
  look_ = notice_ ? outageBannerLook(*notice_) : OutageBannerLook{};
  emit changed();
}

void OutageBannerModel::openStatusPage() {
  if (!notice_ || look_.actionLabel.isEmpty() || !open_) return;
  const std::optional<std::string> failure = open_();
  // open_ returns text only when it failed, so no value means the page was opened.
  if (failure && show_error_) show_error_(*failure);
}

void OutageBannerModel::close() {
  if (!notice_ || !look_.closable) return;
  // The restored notice too is only dismissed: its flag keeps its 5 s.
  dismissed_ = notice_;
  refresh();
}

void OutageBannerModel::clearDismissed() { dismissed_.reset(); }

}  // namespace app
