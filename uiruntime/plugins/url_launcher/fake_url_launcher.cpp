#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"

namespace uiruntime {

bool FakeUrlLauncher::can_launch(const QUrl& url) {
  script_.enter("can_launch");
  return handles(url);
}

bool FakeUrlLauncher::launch(const QUrl& url) {
  script_.enter("launch");
  if (!handles(url) || failing_.count(url.scheme().toLower()) != 0) return false;
  launched_.push_back(url);
  return true;
}

bool FakeUrlLauncher::handles(const QUrl& url) const {
  return url.isValid() && !url.scheme().isEmpty() && refused_.count(url.scheme().toLower()) == 0;
}

}  // namespace uiruntime
