#pragma once
// Opening addresses (web pages, mail, phone) with the desktop's default
// handler, outside the module.
#include <QUrl>

namespace uiruntime {

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // Whether the address is one the desktop could be asked to open: a valid
  // address with a scheme.
  virtual bool can_launch(const QUrl& url) = 0;
  // True when the desktop took the address; false when no handler accepted
  // it. Throws PluginError only on a fault of the launcher itself.
  virtual bool launch(const QUrl& url) = 0;
};

}  // namespace uiruntime
