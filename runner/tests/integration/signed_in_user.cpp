#include "runner/tests/integration/signed_in_user.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace runner::testing {

SignedInUser::SignedInUser() {
  if (!folders_.valid()) {
    problem_ = "no user folders";
    return;
  }
  keyring_ = std::make_unique<UnlockedKeyring>(folders_.environment());
  if (!keyring_->ready()) {
    problem_ = "the keyring daemon did not come up unlocked";
    return;
  }
  QProcess store;
  store.setProcessEnvironment(keyring_->environment());
  store.setProcessChannelMode(QProcess::ForwardedChannels);
  store.start(RUNNER_STORE_LOGIN, {folders_.path("data")});
  if (!store.waitForFinished(static_cast<int>(kHostDeadline.count())) || store.exitStatus() != QProcess::NormalExit ||
      store.exitCode() != 0) {
    problem_ = "no signed-in account stored";
  }
}

std::optional<QString> SignedInUser::engineJournalState() const {
  QFile file(folders_.supportFolder() + "/engine_lifecycle.json");
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument journal = QJsonDocument::fromJson(file.readAll());
  if (!journal.isObject() || !journal.object().value("state").isString()) return std::nullopt;
  return journal.object().value("state").toString();
}

}  // namespace runner::testing
