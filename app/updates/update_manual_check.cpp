#include "app/updates/update_manual_check.h"

#include <exception>

#include "app/store/records/failure.h"
#include "app/store/records/text.h"
#include "app/updates/update_banners.h"
#include "app/updates/update_dialogs.h"

namespace app {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

bool manualUpdateCheckAllowed(bool updatesSupported, const Outcome<UpdatePolicy>& policy) {
  if (!updatesSupported || !policy.ok()) return true;
  if (policy.value()->isEnterpriseInstall) return false;
  return policy.value()->autoUpdateEnabled;
}

UpdateManualCheck::UpdateManualCheck(UpdateManualCheckDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

UpdateManualCheck::~UpdateManualCheck() { *alive_ = false; }

void UpdateManualCheck::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged();
}

void UpdateManualCheck::run() {
  if (busy_) return;
  QCoro::Task<> running = check();
  running.then([] {});
}

QCoro::Task<> UpdateManualCheck::check() {
  if (busy_) co_return;
  const std::shared_ptr<bool> alive = alive_;
  setBusy(true);
  deps_.notify("Checking for updates...", std::nullopt, UpdateNoticeKind::info);
  std::optional<ManualUpdateCheckOutcome> outcome;
  std::string error;
  try {
    QCoro::Task<ManualUpdateCheckOutcome> checking = deps_.check();
    outcome = co_await checking;
  } catch (const std::exception& thrown) {
    error = thrown.what();
  } catch (...) {
    error = "Unknown error";
  }
  if (!*alive) co_return;
  setBusy(false);
  if (!outcome) {
    deps_.notify("Update check failed", error, UpdateNoticeKind::error);
    co_return;
  }
  tell(*outcome);
}

void UpdateManualCheck::tell(const ManualUpdateCheckOutcome& outcome) {
  const std::shared_ptr<bool> alive = alive_;
  std::visit(
      Overloaded{
          [&](const ManualUpdateCheckOutcomeFailed& failed) {
            const Failure* failure = failed->failure.get();
            deps_.notify("Update check failed",
                         failure != nullptr ? std::optional<std::string>(toUtf8(failure->message())) : std::nullopt,
                         UpdateNoticeKind::error);
          },
          [&](const ManualUpdateCheckOutcomeManaged& managed) {
            const std::optional<Text>& message = managed->userMessage;
            deps_.notify(message && !message->empty() ? toUtf8(*message) : "Updates are managed by your organization.",
                         std::nullopt, UpdateNoticeKind::info);
          },
          [&](const ManualUpdateCheckOutcomeRequiredUpdate& required) {
            deps_.dialogs.openUpdateDialog(required->updateInfo);
          },
          [&](const ManualUpdateCheckOutcomeReadyToRelaunch& ready) {
            deps_.dialogs.openReadyDialog(readyToRelaunchDialog(toUtf8(ready->version)), [this, alive](bool chosen) {
              if (!chosen || !*alive) return;
              const auto [message, isError] = manualRelaunchNotice(deps_.relaunch());
              deps_.notify(message, std::nullopt, isError ? UpdateNoticeKind::error : UpdateNoticeKind::info);
            });
          },
          [&](const ManualUpdateCheckOutcomeInstallingInBackground& installing) {
            deps_.notify("Installing update " + toUtf8(installing->version.value_or(Text())) +
                             " in the background. You can keep working.",
                         std::nullopt, UpdateNoticeKind::info);
          },
          [&](const ManualUpdateCheckOutcomeReadyToInstall& ready) {
            const std::string version = toUtf8(ready->pendingUpdate->updateInfo->version);
            deps_.dialogs.openReadyDialog(readyToInstallDialog(version), [this, alive](bool chosen) {
              if (!chosen || !*alive) return;
              QCoro::Task<> installing = installChosen();
              installing.then([] {});
            });
          },
          [&](const ManualUpdateCheckOutcomeDownloadStarted& started) {
            deps_.notify("Downloading update " + toUtf8(started->updateInfo->version) + " in the background.",
                         std::nullopt, UpdateNoticeKind::info);
          },
          [&](const ManualUpdateCheckOutcomeUpToDate& upToDate) {
            deps_.notify("You're up to date (" + toUtf8(upToDate->currentVersion.value_or(Text())) + ").",
                         std::nullopt, UpdateNoticeKind::success);
          },
      },
      outcome);
}

QCoro::Task<> UpdateManualCheck::installChosen() {
  const std::shared_ptr<bool> alive = alive_;
  QCoro::Task<bool> installing = deps_.installPending();
  const bool started = co_await installing;
  if (!*alive) co_return;
  if (started && deps_.requestQuit) deps_.requestQuit();
}

}  // namespace app
