#pragma once
// The main window's outage banner as its QML reads it: while the restored
// flag is up the fixed restored notice, otherwise the monitor's notice
// unless the user closed that very notice (a persistent one cannot be
// closed). Its alert type and glyph by severity, its words, its status-page
// action (only for an https link) and its close control.
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "app/store/records/preference_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class OutageBannerNotifier;
class ServiceOutageMonitor;

struct OutageBannerLook {
  // "danger", "warning", "success" or "info".
  QString alertType;
  // A glyph of the icon font.
  QString icon;
  QString message;
  // Empty: no action (no https status page).
  QString actionLabel;
  bool closable = false;
};

OutageBannerLook outageBannerLook(const ServiceOutage& notice);

// Opens the shown notice's status page; the failure's words when it could
// not.
using OpenOutageStatusPage = std::function<std::optional<std::string>()>;
// Puts a failure to open the status page in front of the user.
using ShowOutageError = std::function<void(const std::string& message)>;

class OutageBannerModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString alertType READ alertType NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
  Q_PROPERTY(bool closable READ closable NOTIFY changed)

 public:
  OutageBannerModel(ServiceOutageMonitor& monitor, OutageBannerNotifier& restored, OpenOutageStatusPage open,
                    ShowOutageError showError, QObject* parent = nullptr);
  ~OutageBannerModel() override;

  bool shown() const { return notice_.has_value(); }
  QString alertType() const { return look_.alertType; }
  QString icon() const { return look_.icon; }
  QString message() const { return look_.message; }
  QString actionLabel() const { return look_.actionLabel; }
  bool closable() const { return look_.closable; }

  Q_INVOKABLE void openStatusPage();
  // The close control: the notice shown (the restored one too) stays
  // hidden until another takes its place.
  Q_INVOKABLE void close();
  // Forgets the notice the user closed.
  void clearDismissed();

 signals:
  void changed();

 private:
  void refresh();

  ServiceOutageMonitor& monitor_;
  OutageBannerNotifier& restored_;
  OpenOutageStatusPage open_;
  ShowOutageError show_error_;
  std::optional<ServiceOutage> dismissed_;
  std::optional<ServiceOutage> notice_;
  OutageBannerLook look_;
  uiruntime::ListenerId monitor_listener_;
  uiruntime::ListenerId restored_listener_;
};

}  // namespace app
