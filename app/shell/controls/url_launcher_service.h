#pragma once
// Opening links (web pages, e-mail, phone) with the desktop's default
// handler, reporting a text for the user instead of throwing. Several links
// come from the server or from settings, so only "https", "http", "mailto"
// and "tel" are ever handed on: a "file:" address or a custom handler would
// start a program.
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <QObject>
#include <QPointer>
#include <QString>

namespace uiruntime {
class UrlLauncher;
}

namespace app {

class AppSnackbar;
class LoggingService;

struct UrlLaunchOk {
  bool operator==(const UrlLaunchOk&) const = default;
};
struct UrlLaunchFailed {
  std::string message;
  bool operator==(const UrlLaunchFailed&) const = default;
};
using UrlLaunchResult = std::variant<UrlLaunchOk, UrlLaunchFailed>;

// The failure text by the address's scheme.
std::string urlFailureText(std::string_view scheme);
bool isAllowedUrlScheme(std::string_view scheme);
// The scheme before the first colon, lower-cased; empty when there is none.
std::string urlSchemeOf(std::string_view url);

class UrlLauncherService {
 public:
  UrlLauncherService(uiruntime::UrlLauncher& launcher, LoggingService& log) : launcher_(launcher), log_(log) {}

  UrlLaunchResult launch(const QString& url);

 private:
  uiruntime::UrlLauncher& launcher_;
  LoggingService& log_;
};

// Launches and ignores the result.
void openExternalLink(UrlLauncherService& launcher, const QString& url);
// What opens `url` through `launcher`; none without a launcher or an address.
std::function<void()> externalLinkOpener(UrlLauncherService* launcher, std::string url);

// Launches; a failure shows "Failed to open link" with its text, unless the
// view that asked (`context`) is gone by then.
void openLinkWithFeedback(UrlLauncherService& launcher, AppSnackbar& snackbar, QPointer<QObject> context,
                          const QString& url);

// The sibling product's web app (an installation setting); a failure shows
// its text as the title while the view lives.
void openOrbiskWebApp(UrlLauncherService& launcher, AppSnackbar& snackbar, QPointer<QObject> view,
                      const QString& webAppAddress);

}  // namespace app
