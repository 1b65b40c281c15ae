#pragma once
// The account screen's "Check for updates": one check at a time (busy
// while it runs), its outcome told as a snackbar or by opening an update
// dialog, and what the user chose in that dialog carried out.
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/failures/failures.h"
#include "app/store/enums/update_enums.h"
#include "app/store/records/update_flow_records.h"
#include "app/store/records/update_records.h"

namespace app {

class UpdateDialogs;

enum class UpdateNoticeKind { info, success, error };

// Whether the account page offers "Check for updates": always where this
// installation cannot update; otherwise by the machine's update policy,
// where an unreadable policy allows it, an enterprise install never does
// and elsewhere automatic updates being on decides.
bool manualUpdateCheckAllowed(bool updatesSupported, const Outcome<UpdatePolicy>& policy);

struct UpdateManualCheckDeps {
  std::function<QCoro::Task<ManualUpdateCheckOutcome>()> check;
  UpdateDialogs& dialogs;
  // True once the installer runs (the app then quits).
  std::function<QCoro::Task<bool>()> installPending;
  std::function<ManualRelaunchResult()> relaunch;
  std::function<void()> requestQuit;
  std::function<void(const std::string& title, const std::optional<std::string>& detail, UpdateNoticeKind kind)>
      notify;
  // The running version the account page shows beside the button.
  std::string installedVersion{"0.0.0"};
  // Asked each time the page reads it (manualUpdateCheckAllowed).
  std::function<bool()> checkAllowed = [] { return true; };
};

class UpdateManualCheck : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString installedVersion READ installedVersion CONSTANT)
  // The button is offered; else the managed-updates line shows. Asked
  // again after every check.
  Q_PROPERTY(bool canCheck READ canCheck NOTIFY busyChanged)

 public:
  explicit UpdateManualCheck(UpdateManualCheckDeps deps, QObject* parent = nullptr);
  ~UpdateManualCheck() override;

  bool busy() const { return busy_; }
  QString installedVersion() const { return QString::fromStdString(deps_.installedVersion); }
  bool canCheck() const { return deps_.checkAllowed(); }
  // Nothing while a check runs.
  Q_INVOKABLE void run();
  QCoro::Task<> check();

 signals:
  void busyChanged();

 private:
  void setBusy(bool busy);
  void tell(const ManualUpdateCheckOutcome& outcome);
  QCoro::Task<> installChosen();

  UpdateManualCheckDeps deps_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
