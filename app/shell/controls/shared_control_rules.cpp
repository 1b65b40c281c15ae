#include "app/shell/controls/shared_control_rules.h"

#include <algorithm>

#include "app/shell/home/dashboard_layout.h"

namespace app {

QString networkQualityText(NetworkQuality quality) {
  switch (quality) {
    case NetworkQuality::excellent:
    case NetworkQuality::good:
      return QStringLiteral("Good connection");
    case NetworkQuality::moderate:
      return QStringLiteral("Network may be slow");
    case NetworkQuality::poor:
      return QStringLiteral("Poor network connection detected. Try switching networks.");
    case NetworkQuality::unknown:
      break;
  }
  return QStringLiteral("Checking network quality…");
}

double centeredPageMargin(double availableWidth) {
  return std::max(0.0, (availableWidth - DashboardLayout::kContentMaxWidth) / 2);
}

QString SharedControlRules::networkQualityText(const QString& quality) const {
  return app::networkQualityText(
      memberByName<NetworkQuality>(quality.toStdString()).value_or(NetworkQuality::unknown));
}

QColor SharedControlRules::bannerColour(const QString& role) const {
  if (role == u"offline") return QColor::fromRgba(0xFFBB1411);
  if (role == u"slow") return QColor::fromRgba(0xFFCC7A00);
  if (role == u"online") return QColor::fromRgba(0xFF479E4C);
  return QColor::fromRgba(0xFFFFFFFF);
}

double SharedControlRules::centeredPageMargin(double availableWidth) const {
  return app::centeredPageMargin(availableWidth);
}

}  // namespace app
