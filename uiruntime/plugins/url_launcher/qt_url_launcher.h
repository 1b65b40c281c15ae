#pragma once
// URL launching through QDesktopServices: an application's own handler
// (QDesktopServices::setUrlHandler) first, then the desktop's default
// handler (xdg-open or the desktop portal on Linux).
#include "uiruntime/plugins/url_launcher/url_launcher.h"

namespace uiruntime {

class QtUrlLauncher final : public UrlLauncher {
 public:
  bool can_launch(const QUrl& url) override;
  bool launch(const QUrl& url) override;
};

}  // namespace uiruntime
