#pragma once
// The rules of the small shared screen controls (Ovelin.Shell singleton
// SharedControlRules): the slow-network notice's text by quality, the
// connectivity banner's default colours, and the centred page's side
// margin.
#include <QColor>
#include <QObject>
#include <QString>

#include "app/store/enums/telemetry_enums.h"

namespace app {

// "Good connection" for excellent and good, else the quality's own text.
QString networkQualityText(NetworkQuality quality);
// The page is at most 1024 wide: past that, half the rest on either side.
double centeredPageMargin(double availableWidth);

class SharedControlRules : public QObject {
  Q_OBJECT
 public:
  explicit SharedControlRules(QObject* parent = nullptr) : QObject(parent) {}
  // By the quality's name; an unknown name reads as `unknown`.
  Q_INVOKABLE QString networkQualityText(const QString& quality) const;
  // "offline", "slow", "online" backgrounds and "foreground" (ARGB).
  Q_INVOKABLE QColor bannerColour(const QString& role) const;
  Q_INVOKABLE double centeredPageMargin(double availableWidth) const;
};

}  // namespace app
