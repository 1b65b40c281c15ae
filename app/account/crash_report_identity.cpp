#include "app/account/crash_report_identity.h"

#include <QString>

#include "uiruntime/plugins/crash_reporting/crash_reporting.h"

namespace app {

namespace {

QString qText(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or("")); }

}  // namespace

void applyCrashReportScope(uiruntime::CrashReporting& client, const CrashReportScope& scope) {
  if (scope.setsUser) client.set_user(uiruntime::CrashReportUser{qText(scope.userId), qText(scope.userEmail)});
  if (scope.accountIdTag) client.set_tag(QStringLiteral("tarvik_account_id"), qText(scope.accountIdTag));
  else client.remove_tag(QStringLiteral("tarvik_account_id"));
  if (scope.impersonatingTag) client.set_tag(QStringLiteral("impersonating_user_id"), qText(scope.impersonatingTag));
  else client.remove_tag(QStringLiteral("impersonating_user_id"));
}

void clearCrashReportIdentity(uiruntime::CrashReporting& client) {
  client.set_user(std::nullopt);
  client.remove_tag(QStringLiteral("tarvik_account_id"));
  client.remove_tag(QStringLiteral("impersonating_user_id"));
}

}  // namespace app
