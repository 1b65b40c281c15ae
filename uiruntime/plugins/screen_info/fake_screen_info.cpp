#include "uiruntime/plugins/screen_info/fake_screen_info.h"

#include <algorithm>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

std::vector<Monitor> FakeScreenInfo::monitors() {
  script_.enter("monitors");
  std::vector<Monitor> out = monitors_;
  std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
  return out;
}

Monitor FakeScreenInfo::primary() {
  script_.enter("primary");
  const auto it = std::find_if(monitors_.begin(), monitors_.end(), [](const Monitor& m) { return m.primary; });
  if (it == monitors_.end()) throw PluginError("the platform reports no screen");
  return *it;
}

}  // namespace uiruntime
