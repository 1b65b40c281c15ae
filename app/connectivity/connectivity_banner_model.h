#pragma once
// The main window's connectivity strip as its QML reads it: the banner the
// banner notifier chose, its words (the slow banner's by the measured
// quality), colour and glyph, whether the user may close it and how long
// it shows by itself.
#include <QObject>
#include <QString>

#include "app/store/enums/telemetry_enums.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class ConnectivityBannerNotifier;
class NetworkQualityNotifier;

struct ConnectivityBannerLook {
  QString text;
  QString background;
  // A glyph of the icon font.
  QString icon;
  bool closable = false;
  // 0: until the notifier ends it.
  int displayMs = 0;
};

// What the strip shows for a banner type at a network quality (the slow
// banner's words are networkQualityText's).
ConnectivityBannerLook connectivityBannerLook(ConnectivityBannerType type, NetworkQuality quality);

class ConnectivityBannerModel : public QObject {
  Q_OBJECT
  // "none", "offline", "slow" or "backOnline".
  Q_PROPERTY(QString bannerType READ bannerType NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  // The measured network quality's name, which the slow banner's notice
  // reads ("unknown" without a measurement).
  Q_PROPERTY(QString quality READ quality NOTIFY changed)
  Q_PROPERTY(QString background READ background NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(bool closable READ closable NOTIFY changed)
  Q_PROPERTY(int displayMs READ displayMs NOTIFY changed)

 public:
  // `quality` may be null: the slow banner then reads as unknown.
  ConnectivityBannerModel(ConnectivityBannerNotifier& banners, NetworkQualityNotifier* quality,
                          QObject* parent = nullptr);
  ~ConnectivityBannerModel() override;

  QString bannerType() const {
    const std::string_view name = memberName(type_);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  }
  QString text() const { return look_.text; }
  QString quality() const;
  QString background() const { return look_.background; }
  QString icon() const { return look_.icon; }
  bool closable() const { return look_.closable; }
  int displayMs() const { return look_.displayMs; }

  // The close control (manual) or the end of the banner's own display.
  Q_INVOKABLE void dismiss(bool manual);

 signals:
  void changed();

 private:
  void refresh();

  ConnectivityBannerNotifier& banners_;
  NetworkQualityNotifier* quality_;
  ConnectivityBannerType type_ = ConnectivityBannerType::none;
  ConnectivityBannerLook look_;
  uiruntime::ListenerId banner_listener_;
  uiruntime::ListenerId quality_listener_;
};

}  // namespace app
