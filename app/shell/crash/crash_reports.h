#pragma once
// The module's crash reports: the client's options at start-up, the tags
// every report carries, the one known harmless report dropped before
// sending, and the last-resort error handlers feeding the client (failed
// detached tasks, Qt fatal messages, std::terminate). The client scrubs
// every event of personal data before it leaves (QtCrashReporting).
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "uiruntime/plugins/crash_reporting/crash_reporting.h"

namespace app {

class AppEnvironment;
struct ErrorHandlerSet;

// The runtime configuration's key of the DSN (an installation setting,
// never logged).
inline constexpr const char* kCrashReportDsnKey = "SENTRY_DSN";
// How long a fatal error's report may hold the ending process.
inline constexpr std::chrono::milliseconds kFatalReportBound{2000};

// None (drop) for the UI runtime's keyboard-state assertion: its message,
// else its exception text, holds both "KeyDownEvent is dispatched" and
// "physical key is already pressed"; any other event unchanged.
std::optional<uiruntime::CrashEvent> isKnownKeyboardAssertion(uiruntime::CrashEvent event);

// `backendOverride`: the run's accepted loopback backend origin, which then
// takes the reports too.
uiruntime::CrashReportOptions configureCrashReporting(const AppEnvironment& environment, std::string dsn,
                                                      std::optional<std::string> backendOverride);

// What the tags say about the computer.
struct CrashScopeHost {
  std::string osVersion;
  std::string deviceId;
  // The first word of the Qt runtime's version text.
  std::string qtVersion;
};
CrashScopeHost thisCrashScopeHost();

// "app", "platform", "os_version", "device_id", "app_version", "backend"
// and "qt".
void applyCrashScopeTags(uiruntime::CrashReporting& client, const AppEnvironment& environment,
                         const CrashScopeHost& host);

// Chains the client in front of what `handlers` holds: every platform
// error, and a toolkit message only when fatal (the others stay logs),
// becomes an event; a fatal one is sent before the handler returns, within
// kFatalReportBound.
void installCrashReportHandlers(ErrorHandlerSet& handlers, std::shared_ptr<uiruntime::CrashReporting> client);

// The first step of the main entry: the client started with
// configureCrashReporting (the override read from OVELIN_BACKEND_BASE_URL)
// and chained into `handlers`, before anything else of the boot runs.
// False when there is no client or it could not be started (the app goes
// on without crash reports).
bool startCrashReporting(std::shared_ptr<uiruntime::CrashReporting> client, const AppEnvironment& environment,
                         std::string dsn, ErrorHandlerSet& handlers);

}  // namespace app
