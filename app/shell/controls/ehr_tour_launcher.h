#pragma once
// The EHR try-it tour's launcher: each step tries one way to put the user's
// EHR in front (bring its program forward, open its sign-in page, open the
// default browser); the tour stops at the first that works.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "app/core/logging/logger_route.h"

namespace app {

class UrlLauncherService;

struct BringAppForwardStep {
  std::vector<std::string> apps;
  bool lastUsedOnly = false;
};
struct OpenInBrowserStep {
  QString address;
};
struct OpenDefaultBrowserStep {};
struct UnknownEhrStep {};
using EhrWindowStep = std::variant<BringAppForwardStep, OpenInBrowserStep, OpenDefaultBrowserStep, UnknownEhrStep>;

// What the launcher needs of the text automation and the window manager.
class EhrWindowAccess {
 public:
  virtual ~EhrWindowAccess() = default;
  // The name of the window brought forward, or none.
  virtual std::optional<std::string> bringAppWindowForward(const std::vector<std::string>& apps,
                                                           bool lastUsedOnly) = 0;
  // True only when a browser window was opened.
  virtual bool openDefaultBrowserWindow() = 0;
  virtual void minimizeMainWindow() = 0;
};

class EhrTourLauncher {
 public:
  EhrTourLauncher(EhrWindowAccess& windows, UrlLauncherService& launcher, LoggerRoute& route)
      : windows_(windows), launcher_(launcher), route_(route) {}

  // True when the step brought the EHR to the front, false when it could
  // not, none for an unknown step.
  std::optional<bool> tryStep(const EhrWindowStep& step);

 private:
  EhrWindowAccess& windows_;
  UrlLauncherService& launcher_;
  LoggerRoute& route_;
};

}  // namespace app
