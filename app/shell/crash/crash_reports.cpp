#include "app/shell/crash/crash_reports.h"

#include <QString>
#include <QSysInfo>
#include <QtGlobal>

#include <string_view>
#include <utility>

#include "app/core/environment/environment.h"
#include "app/core/platform/host_device_id.h"
#include "app/shell/boot/error_handlers.h"
#include "app/store/enums/enum_table.h"

namespace app {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string environmentName(const AppEnvironment& environment) {
  return std::string(memberName(environment.current()));
}

}  // namespace

std::optional<uiruntime::CrashEvent> isKnownKeyboardAssertion(uiruntime::CrashEvent event) {
  const QString& text = event.message.isEmpty() ? event.exception_text : event.message;
  if (isBenignKeyboardAssertion(text.toStdString())) return std::nullopt;
  return event;
}

uiruntime::CrashReportOptions configureCrashReporting(const AppEnvironment& environment, std::string dsn,
                                                      std::optional<std::string> backendOverride) {
  uiruntime::CrashReportOptions options;
  options.dsn = qText(dsn);
  if (backendOverride) options.ingest_origin = qText(*backendOverride);
  options.environment = qText(environmentName(environment));
  options.release = qText("ovelin_dareduziv@" + environment.settings().version);
  options.distribution = QStringLiteral("1");
  options.traces_sample_rate = 0.0;
  options.profiles_sample_rate = 0.0;
  options.debug = false;
  options.before_send = isKnownKeyboardAssertion;
  return options;
}

CrashScopeHost thisCrashScopeHost() {
  const QString qt = QString::fromLatin1(qVersion());
  return CrashScopeHost{.osVersion = QSysInfo::prettyProductName().toStdString(),
                        .deviceId = hostDeviceId(),
                        .qtVersion = qt.section(QLatin1Char(' '), 0, 0).toStdString()};
}

void applyCrashScopeTags(uiruntime::CrashReporting& client, const AppEnvironment& environment,
                         const CrashScopeHost& host) {
  client.set_tag(QStringLiteral("app"), QStringLiteral("ovelin-dictation"));
  client.set_tag(QStringLiteral("platform"), QStringLiteral("linux"));
  client.set_tag(QStringLiteral("os_version"), qText(host.osVersion));
  client.set_tag(QStringLiteral("device_id"), host.deviceId.empty() ? QString(kUnknownDeviceId) : qText(host.deviceId));
  client.set_tag(QStringLiteral("app_version"), qText(environment.settings().version));
  client.set_tag(QStringLiteral("backend"), qText(environmentName(environment)));
  client.set_tag(QStringLiteral("qt"), qText(host.qtVersion));
}

void installCrashReportHandlers(ErrorHandlerSet& handlers, std::shared_ptr<uiruntime::CrashReporting> client) {
  installErrorHandlers(handlers, [client = std::move(client)](std::string_view label, const ErrorDetails& details) {
    if (!client || (label == kToolkitErrorLabel && !details.fatal)) return;
    uiruntime::CrashEvent event;
    event.level = details.fatal ? QStringLiteral("fatal") : QStringLiteral("error");
    event.exception_text = qText(details.error);
    // A report that cannot be made never stops what the handler was doing.
    try {
      client->capture(std::move(event));
      if (details.fatal) client->flush(kFatalReportBound);
    } catch (...) {
    }
  });
}

bool startCrashReporting(std::shared_ptr<uiruntime::CrashReporting> client, const AppEnvironment& environment,
                         std::string dsn, ErrorHandlerSet& handlers) {
  if (!client) return false;
  std::optional<std::string> loopback;
  if (qEnvironmentVariableIsSet("OVELIN_BACKEND_BASE_URL")) {
    // Refused already (and said so) when the environment was read.
    loopback = acceptedBackendOverride(qEnvironmentVariable("OVELIN_BACKEND_BASE_URL").toStdString(), {});
  }
  try {
    client->start(configureCrashReporting(environment, std::move(dsn), std::move(loopback)));
  } catch (...) {
    // The set-up never stops the app.
    return false;
  }
  installCrashReportHandlers(handlers, std::move(client));
  return true;
}

}  // namespace app
