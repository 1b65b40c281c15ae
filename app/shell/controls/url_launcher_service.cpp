#include "app/shell/controls/url_launcher_service.h"

#include <exception>

#include <QUrl>

#include "app/core/logging/logging_service.h"
#include "app/shell/controls/app_snackbar.h"
#include "uiruntime/plugins/url_launcher/url_launcher.h"

namespace app {

std::string urlFailureText(std::string_view scheme) {
  if (scheme == "mailto") return "Could not open email client";
  if (scheme == "tel") return "Could not open phone dialer";
  if (scheme == "https" || scheme == "http") return "Could not open link in browser";
  return "Could not open link";
}

std::string urlSchemeOf(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return {};
    scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme;
}

bool isAllowedUrlScheme(std::string_view scheme) {
  return scheme == "https" || scheme == "http" || scheme == "mailto" || scheme == "tel";
}

UrlLaunchResult UrlLauncherService::launch(const QString& url) {
  const std::string text = url.toStdString();
  const std::string scheme = urlSchemeOf(text);
  const UrlLaunchFailed failed{urlFailureText(scheme)};
  if (!isAllowedUrlScheme(scheme)) {
    log_.warning("Refused to launch URL: " + text + " - only https, http, mailto and tel links are opened",
                 "UrlLauncherService", {});
    return failed;
  }
  // An address that does not parse is one no handler can open.
  const QUrl parsed(url, QUrl::StrictMode);
  try {
    if (!launcher_.can_launch(parsed)) {
      log_.warning("Cannot launch URL: " + text + " - no handler available", "UrlLauncherService", {});
      return failed;
    }
    if (launcher_.launch(parsed)) {
      log_.debug("Launched URL: " + text, "UrlLauncherService");
      return UrlLaunchOk{};
    }
    log_.warning("Failed to launch URL: " + text, "UrlLauncherService", {});
    return failed;
  } catch (...) {
    LogDetails details;
    details.error = std::current_exception();
    log_.error("Error launching URL: " + text, "UrlLauncherService", std::move(details));
    return failed;
  }
}

void openExternalLink(UrlLauncherService& launcher, const QString& url) { (void)launcher.launch(url); }

std::function<void()> externalLinkOpener(UrlLauncherService* launcher, std::string url) {
  if (launcher == nullptr || url.empty()) return {};
  return [launcher, url = QString::fromStdString(url)] { openExternalLink(*launcher, url); };
}

void openLinkWithFeedback(UrlLauncherService& launcher, AppSnackbar& snackbar, QPointer<QObject> context,
                          const QString& url) {
  const UrlLaunchResult result = launcher.launch(url);
  if (const auto* failed = std::get_if<UrlLaunchFailed>(&result); failed != nullptr && !context.isNull()) {
    snackbar.showError("Failed to open link", failed->message);
  }
}

void openOrbiskWebApp(UrlLauncherService& launcher, AppSnackbar& snackbar, QPointer<QObject> view,
                      const QString& webAppAddress) {
  const UrlLaunchResult result = launcher.launch(webAppAddress);
  if (const auto* failed = std::get_if<UrlLaunchFailed>(&result); failed != nullptr && !view.isNull()) {
    snackbar.showError(failed->message);
  }
}

}  // namespace app
