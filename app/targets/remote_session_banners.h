#pragma once
// The two remote-session banners at the top of the home screen: the prompt
// that offers to connect while a remote-session bridge is present but
// dictation still goes to local fields (and, after a failed connect, offers
// to retry), and the notice that a connected session was lost. Both follow
// the dictation target's state; "Dismiss" hides both for the rest of the
// run.
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "app/store/records/focused_text_records.h"

namespace app {

struct RemoteSessionBannerLook {
  // An alert type of the shared banners: "info", "danger" or "warning".
  std::string alertType;
  std::string title;
  std::string line;
  // The filled button's label.
  std::string actionLabel;
  bool operator==(const RemoteSessionBannerLook&) const = default;
};

// The prompt, or none while it does not show.
std::optional<RemoteSessionBannerLook> remoteSessionPromptLook(const TextAutomationModeState& state);
// The connection-lost notice, or none.
std::optional<RemoteSessionBannerLook> connectionLostLook(const TextAutomationModeState& state);

// What the banners need of the dictation target.
struct RemoteSessionBannerHooks {
  std::function<TextAutomationModeState()> state;
  // Puts a new state in the target's place.
  std::function<void(TextAutomationModeState)> replaceState;
  // Connects to the remote session (the prompt hides while it runs).
  std::function<void()> connectRemoteSession;
};

class RemoteSessionBannersModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool promptShown READ promptShown NOTIFY changed)
  Q_PROPERTY(QString promptType READ promptType NOTIFY changed)
  Q_PROPERTY(QString promptTitle READ promptTitle NOTIFY changed)
  Q_PROPERTY(QString promptLine READ promptLine NOTIFY changed)
  Q_PROPERTY(QString promptAction READ promptAction NOTIFY changed)
  Q_PROPERTY(bool lostShown READ lostShown NOTIFY changed)
  Q_PROPERTY(QString lostType READ lostType NOTIFY changed)
  Q_PROPERTY(QString lostTitle READ lostTitle NOTIFY changed)
  Q_PROPERTY(QString lostLine READ lostLine NOTIFY changed)
  Q_PROPERTY(QString lostAction READ lostAction NOTIFY changed)

 public:
  explicit RemoteSessionBannersModel(RemoteSessionBannerHooks hooks, QObject* parent = nullptr);

  bool promptShown() const { return prompt_.has_value(); }
  QString promptType() const { return part(prompt_, &RemoteSessionBannerLook::alertType); }
  QString promptTitle() const { return part(prompt_, &RemoteSessionBannerLook::title); }
  QString promptLine() const { return part(prompt_, &RemoteSessionBannerLook::line); }
  QString promptAction() const { return part(prompt_, &RemoteSessionBannerLook::actionLabel); }
  bool lostShown() const { return lost_.has_value(); }
  QString lostType() const { return part(lost_, &RemoteSessionBannerLook::alertType); }
  QString lostTitle() const { return part(lost_, &RemoteSessionBannerLook::title); }
  QString lostLine() const { return part(lost_, &RemoteSessionBannerLook::line); }
  QString lostAction() const { return part(lost_, &RemoteSessionBannerLook::actionLabel); }

  // Reads the target's state again; the lead's wiring calls it on every
  // change of that state.
  void refresh();
  // "Dismiss" of either banner.
  Q_INVOKABLE void dismiss();
  // "Connect", "Retry" and "Reconnect".
  Q_INVOKABLE void connectSession();

 signals:
  void changed();

 private:
  static QString part(const std::optional<RemoteSessionBannerLook>& look, std::string RemoteSessionBannerLook::*field) {
    return look ? QString::fromStdString((*look).*field) : QString();
  }

  RemoteSessionBannerHooks hooks_;
  std::optional<RemoteSessionBannerLook> prompt_;
  std::optional<RemoteSessionBannerLook> lost_;
};

}  // namespace app
