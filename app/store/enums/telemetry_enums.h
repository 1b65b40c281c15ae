#pragma once
// Telemetry and connectivity.
#include "app/store/enums/enum_table.h"

namespace app {

// Stored by name in the analytics events of the local store.
APP_ENUM(AnalyticsEventType, dareduzivStarted, dareduzivCompleted, dareduzivCancelled, dareduzivError,
         hotkeyConfigured, hotkeyReset, appLaunched, sessionStarted, sessionEnded, performanceMetrics,
         performanceLatencyStats, errorOccurred)
APP_ENUM(InternetStatus, connected, disconnected)
APP_ENUM(ConnectivityStatus, connected, disconnected, unknown)
APP_ENUM(NetworkQuality, excellent, good, moderate, poor, unknown)
APP_ENUM(ConnectivityBannerType, backOnline, none, offline, slow)
// The severity of the backend's service notice.
APP_ENUM(ServiceOutageSeverity, critical, major, minor, warning, normal, celebration, unknown)

APP_ENUM_WIRE_NAMES(AnalyticsEventType, none, std::nullopt);
APP_ENUM_WIRE_NAMES(ServiceOutageSeverity, lower, unknown);

}  // namespace app
