#pragma once
// The home screen's one slot for update news: which banner the update
// flow, the last decision, the user's dismissals and the install type call
// for, what that banner shows, and the view model the home screen's
// banner is drawn over (its busy and installing states, its actions).
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/store/enums/shell_enums.h"
#include "app/store/enums/update_enums.h"
#include "app/store/records/update_flow_records.h"

namespace app {

class UpdateFlow;

// The organisation's message, trimmed, or the text for the install type.
Text managedUpdateMessage(bool isEnterpriseInstall, const std::optional<Text>& userMessage);

HomeUpdateBannerModel homeUpdateBannerModel(const UpdateFlowState& flow, const std::optional<UpdateDecisionState>& decision,
                                            const HomeBannerDismissals& dismissals, bool isEnterpriseInstall);

// What one banner shows; `readyToInstall` marks the ready banner, which
// turns into an "installing" row once its action runs.
struct UpdateBannerView {
  std::string message;
  std::optional<std::string> actionLabel;
  std::string semanticsLabel;
  std::optional<std::string> actionSemanticsLabel;
  HomeUpdateBannerTone tone = HomeUpdateBannerTone::accent;
  bool dismissible = false;
  bool readyToInstall = false;
  bool operator==(const UpdateBannerView&) const = default;
};

// None for the empty slot.
std::optional<UpdateBannerView> updateBannerView(const HomeUpdateBannerModel& model);

// The snackbar text of a relaunch the user asked for, and whether it is
// an error.
std::pair<std::string, bool> manualRelaunchNotice(ManualRelaunchResult result);

struct HomeUpdateBannerDeps {
  UpdateFlow& flow;
  std::function<std::optional<UpdateDecisionState>()> decision;
  std::function<bool()> isEnterpriseInstall;
  // The home screen's dismissals (the start-blocked handling clears one).
  HomeBannerDismissals& dismissals;
  // The relaunch scheduler's stalled relaunches so far.
  std::function<std::int64_t()> stalledRelaunches;
  // The banners' actions.
  std::function<void(const UpdateInfo&)> openUpdateDialog;
  std::function<QCoro::Task<>()> retry;
  // True once the installer runs (the app then quits).
  std::function<QCoro::Task<bool>()> installPending;
  std::function<void()> requestQuit;
  std::function<ManualRelaunchResult()> relaunch;
  // A snackbar: the text and whether it is an error.
  std::function<void(const std::string& message, bool error)> notify;
};

class HomeUpdateBanner : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
  Q_PROPERTY(QString semanticsLabel READ semanticsLabel NOTIFY changed)
  Q_PROPERTY(QString actionSemanticsLabel READ actionSemanticsLabel NOTIFY changed)
  Q_PROPERTY(QString tone READ tone NOTIFY changed)
  Q_PROPERTY(bool dismissible READ dismissible NOTIFY changed)
  Q_PROPERTY(bool readyToInstall READ readyToInstall NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool installing READ installing NOTIFY changed)

 public:
  static constexpr const char* kInstallingText = "Installing update\u2026 The app will restart automatically.";

  explicit HomeUpdateBanner(HomeUpdateBannerDeps deps, QObject* parent = nullptr);
  ~HomeUpdateBanner() override;

  const HomeUpdateBannerModel& model() const { return model_; }
  const std::optional<UpdateBannerView>& view() const { return view_; }
  bool shown() const { return view_.has_value(); }
  QString message() const;
  QString actionLabel() const;
  QString semanticsLabel() const;
  QString actionSemanticsLabel() const;
  QString tone() const;
  bool dismissible() const { return view_ && view_->dismissible; }
  bool readyToInstall() const { return view_ && view_->readyToInstall; }
  bool busy() const { return busy_; }
  bool installing() const { return installing_; }

  // Works the banner out again from its inputs; a grown count of stalled
  // relaunches shows the stall's snackbar once.
  Q_INVOKABLE void refresh();
  // The banner's button; nothing while its action runs.
  Q_INVOKABLE void act();
  Q_INVOKABLE void dismiss();

  // The action's run, for callers that wait for its end.
  QCoro::Task<> runAction();

 signals:
  void changed();

 private:
  HomeUpdateBannerDeps deps_;
  HomeUpdateBannerModel model_{HomeUpdateBannerModelNone()};
  std::optional<UpdateBannerView> view_;
  int listener_ = 0;
  std::int64_t stalled_seen_ = 0;
  bool busy_ = false;
  bool installing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
