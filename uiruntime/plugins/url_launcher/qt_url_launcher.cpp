#include "uiruntime/plugins/url_launcher/qt_url_launcher.h"

#include <QDesktopServices>

namespace uiruntime {

bool QtUrlLauncher::can_launch(const QUrl& url) { return url.isValid() && !url.scheme().isEmpty(); }

bool QtUrlLauncher::launch(const QUrl& url) {
  if (!can_launch(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace uiruntime
