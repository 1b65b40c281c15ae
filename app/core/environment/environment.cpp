/*
 * Works out which backend, environment and build channel the process uses, and builds the
 * analytics envelope stamped with them. Settings start from the build-time values, and the process
 * environment may replace the backend override. AppEnvironment then fixes the environment from its
 * name and derives the address and channel from its stored settings on each call. Each event reads
 * these when it is turned into JSON, not when it is created.
 */
#include "app/core/environment/environment.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/core/logging/local_time.h"
#include "app/core/version/app_version.h"

namespace app {

namespace {

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  // The character is taken as unsigned because toupper is undefined for negative values, which
  // bytes above 127 can be in a plain char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The result is a view into the caller's text, which must outlive it; text of blanks alone gives
// an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

EnvironmentSettings builtEnvironmentSettings() {
  return {.environmentName = APP_ENVIRONMENT,
          .backendBaseUrlOverride = APP_BACKEND_BASE_URL,
          .version = std::string(builtAppVersion()),
          .updateManifestUrl = APP_UPDATE_MANIFEST_URL,
          .productionBackendBaseUrl = APP_PRODUCTION_BACKEND_BASE_URL,
          .stagingBackendBaseUrl = APP_STAGING_BACKEND_BASE_URL};
}

std::optional<std::string> acceptedBackendOverride(std::optional<std::string> value,
                                                   const std::function<void(const std::string&)>& refused) {
  if (!value || value->empty()) return std::nullopt;
  const QUrl url(QString::fromStdString(*value), QUrl::StrictMode);
  const QString host = url.host();
  const bool loopbackHost = host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
                            host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
  const bool origin = url.isValid() && (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) &&
                      loopbackHost && url.port() > 0 && url.userInfo().isEmpty() && !url.hasQuery() &&
                      !url.hasFragment() && (url.path().isEmpty() || url.path() == QStringLiteral("/"));
  if (!origin) {
    if (refused) refused("OVELIN_BACKEND_BASE_URL refused (only a loopback http:// or https:// origin with a port is used); using the built-in backend");
    return std::nullopt;
  }
  return trimTrailingSlash(*value);
}

EnvironmentSettings runEnvironmentSettings(const std::function<void(const std::string&)>& refused) {
  EnvironmentSettings settings = builtEnvironmentSettings();
  std::optional<std::string> value;
  if (qEnvironmentVariableIsSet("OVELIN_BACKEND_BASE_URL")) {
    value = qEnvironmentVariable("OVELIN_BACKEND_BASE_URL").toStdString();
  }
  // After a refusal the override made at build time, if there is one, stays in force.
  if (auto accepted = acceptedBackendOverride(std::move(value), refused)) settings.backendBaseUrlOverride = *accepted;
  return settings;
}

// An unknown name never selects production: "PROD" or an empty text gives staging.
Environment environmentNamed(std::string_view name) {
  const std::string upper = asciiUpper(name);
  if (upper == "PRODUCTION") return Environment::production;
  if (upper == "LOCAL") return Environment::local;
  return Environment::staging;
}

// Drops one slash only, so two at the end leave one, and a lone "/" is kept.
std::string trimTrailingSlash(std::string_view text) {
  if (text.size() <= 1 || text.back() != '/') return std::string(text);
  return std::string(text.substr(0, text.size() - 1));
}

// The override wins in every environment, and one made only of blanks counts as unset. It changes
// the address alone; the environment reported with events stays the same.
std::string backendBaseUrl(Environment environment, const EnvironmentSettings& settings) {
  const std::string_view override_url = trimmed(settings.backendBaseUrlOverride);
  if (!override_url.empty()) return trimTrailingSlash(override_url);
  switch (environment) {
    case Environment::production: return settings.productionBackendBaseUrl;
    case Environment::staging: return settings.stagingBackendBaseUrl;
    case Environment::local: return "http://127.0.0.1:8000";
  }
  return settings.productionBackendBaseUrl;
}

// The dogfood marks are tested first, so a version of "N/A" with a "/dogfood/" manifest address is
// still "dogfood". Case is ignored in the version but counts in the address.
std::string buildChannel(const EnvironmentSettings& settings) {
  if (asciiLower(settings.version).find("-dogfood") != std::string::npos ||
      settings.updateManifestUrl.find("/dogfood/") != std::string::npos) {
    return "dogfood";
  }
  if (asciiUpper(settings.version) == "N/A") return "dev";
  return "production";
}

// The name is read from settings_, as the parameter has already been moved from; settings_ must
// therefore stay declared before current_.
AppEnvironment::AppEnvironment(EnvironmentSettings settings)
    : settings_(std::move(settings)), current_(environmentNamed(settings_.environmentName)) {}

// A payload that is not an object is replaced by an empty one, because toJson adds named keys to
// it.
DareduzivEvent::DareduzivEvent(std::string action, base::Json payload,
                               std::optional<std::string> dareduzivSessionUuid,
                               std::chrono::system_clock::time_point timestamp)
    : action_(std::move(action)),
      payload_(payload.is_object() ? std::move(payload) : base::Json::object()),
      session_uuid_(std::move(dareduzivSessionUuid)),
      timestamp_(timestamp) {}

// The stamps go into a copy after the caller's own keys, so a payload key such as "backend" is
// overwritten by the stamp and the event stays unchanged.
base::Json DareduzivEvent::toJson(std::string_view appSessionId, std::optional<std::int64_t> accountId,
                                  std::string_view version, const AppEnvironment& environment) const {
  base::Json payload = payload_;
  payload["app_session_id"] = std::string(appSessionId);
  if (session_uuid_) payload["dareduziv_session_uuid"] = *session_uuid_;
  payload["build_channel"] = environment.buildChannel();
  payload["environment"] = asciiUpper(memberName(environment.current()));
  payload["backend"] = environment.backendBaseUrl();

  base::Json out = base::Json::object();
  out["tag"] = tag_;
  // Account and session id are written as null when absent, so the envelope has the same keys for
  // every event; inside the payload the session key is left out instead.
  out["tarvik_account_id"] = accountId ? base::Json(*accountId) : base::Json(nullptr);
  out["version"] = std::string(version);
  out["action"] = action_;
  out["payload"] = std::move(payload);
  out["timestamp"] = isoUtcTime(timestamp_);
  out["uuid"] = session_uuid_ ? base::Json(*session_uuid_) : base::Json(nullptr);
  return out;
}

}  // namespace app
