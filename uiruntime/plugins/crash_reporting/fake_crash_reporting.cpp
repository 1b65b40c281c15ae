#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"

#include <utility>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

void FakeCrashReporting::start(CrashReportOptions options) {
  script_.enter("start");
  options_ = std::move(options);
}

void FakeCrashReporting::set_user(std::optional<CrashReportUser> user) {
  script_.enter("set_user");
  user_ = std::move(user);
}

void FakeCrashReporting::set_tag(const QString& key, const QString& value) {
  script_.enter("set_tag");
  tags_.insert(key, value);
}

void FakeCrashReporting::remove_tag(const QString& key) {
  script_.enter("remove_tag");
  tags_.remove(key);
}

void FakeCrashReporting::capture(CrashEvent event) {
  script_.enter("capture");
  if (!options_) throw PluginError("crash reporting is not started");
  for (auto it = tags_.cbegin(); it != tags_.cend(); ++it) {
    if (!event.tags.contains(it.key())) event.tags.insert(it.key(), it.value());
  }
  if (options_->before_send) {
    std::optional<CrashEvent> kept = options_->before_send(std::move(event));
    if (!kept) {
      ++dropped_;
      return;
    }
    event = std::move(*kept);
  }
  sent_.push_back({std::move(event), user_});
}

bool FakeCrashReporting::flush(std::chrono::milliseconds) {
  ++flushes_;
  return true;
}

}  // namespace uiruntime
