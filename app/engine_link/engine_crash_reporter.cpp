/*
 * Turns an engine crash report into an event and hands it to the crash-report client. send() runs
 * engineCrashEvent() inside its try block, so an error while building the event ends as a failed
 * Outcome too, not as an exception.
 */
#include "app/engine_link/engine_crash_reporter.h"

#include <optional>
#include <string>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/store/enums/enum_table.h"
#include "base/json.h"
#include "base/failure.h"

namespace app {

uiruntime::CrashEvent engineCrashEvent(const EngineCrashReport& report) {
  uiruntime::CrashEvent event;
  event.message = QString::fromStdString(crashSummary(report));
  event.level = isExpectedCrash(report) ? QStringLiteral("warning") : QStringLiteral("error");
  // The exit code stays out of the fingerprint: exits of the same kind and class share one even
  // when their codes differ.
  event.fingerprint = {QStringLiteral("engine_exit"), QString::fromStdString(std::string(memberName(report->kind))),
                       QString::fromStdString(std::string(memberName(report->exitClass)))};
  for (const auto& [key, value] : crashTags(report)) {
    event.tags.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  const QByteArray json = QByteArray::fromStdString(toJson(report).dump());
  event.contexts.insert(QStringLiteral("engine_exit"), QJsonDocument::fromJson(json).object().toVariantMap());
  return event;
}

QCoro::Task<Outcome<Unit>> CrashClientEngineCrashSender::send(const EngineCrashReport& report) {
  std::optional<std::string> failure;
  try {
    if (!client_ || !client_->sends()) {
      failure = "crash reporting is off (no crash-report DSN)";
    } else {
      client_->capture(engineCrashEvent(report));
    }
  } catch (...) {
    // current_exception() yields the exception only while this handler runs, so its text is taken
    // here.
    failure = base::failure_message(std::current_exception());
  }
  if (failure) co_return makeFailure<EngineProcessFailure>("Engine crash report failed: " + *failure);
  co_return Unit{};
}

}  // namespace app
