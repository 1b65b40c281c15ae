/*
 * Asks the host for the permission status and folds the answer into the state a screen shows. A
 * refresh awaits the service's fetch, which throws for a failed call or an unusable reply; the
 * refresh catches that and turns it into the error text. The screen can be closed or destroyed
 * during the wait, so both are checked afterwards.
 */
#include "app/shell/permissions/permission_status.h"

#include <exception>
#include <utility>

namespace app {

namespace {

// A missing key and a value that is not a bool both count as not granted: a map with only
// "microphone" set to true gives true and false.
bool grantedIn(const uiruntime::ChannelMap& map, std::string_view key) {
  const uiruntime::ChannelValue* value = map.find(key);
  const bool* granted = value != nullptr ? value->get<bool>() : nullptr;
  return granted != nullptr && *granted;
}

}  // namespace

PermissionStatus PermissionStatus::fromReply(const uiruntime::ChannelValue& reply) {
  if (reply.isNull()) return {};
  const uiruntime::ChannelMap* map = reply.map();
  if (map == nullptr) throw PermissionCheckError("the permission status is not a map: " + uiruntime::describe(reply));
  return PermissionStatus{.microphone = grantedIn(*map, "microphone"), .accessibility = grantedIn(*map, "accessibility")};
}

QCoro::Task<PermissionStatus> PermissionStatusService::fetch() const {
  if (!invoke_) throw PermissionCheckError("no permission channel");
  const std::optional<uiruntime::MethodResult> reply = co_await invoke_("getStatus", uiruntime::ChannelValue());
  if (!reply) throw PermissionCheckError("the permission check got no answer");
  if (!reply->isSuccess()) throw PermissionCheckError("the permission check failed: " + uiruntime::describe(*reply));
  co_return PermissionStatus::fromReply(reply->value());
}

PermissionCheckState::PermissionCheckState(const PermissionStatusService& service,
                                           std::function<void()> onMicrophoneGranted)
    : service_(service), on_microphone_granted_(std::move(onMicrophoneGranted)) {}

PermissionCheckState::~PermissionCheckState() { *alive_ = false; }

QCoro::Task<> PermissionCheckState::refresh() {
  if (refreshing_) co_return;
  refreshing_ = true;
  // This copy keeps the flag readable after the destructor has run; after the wait, members may be
  // touched only if it still reads true.
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    const PermissionStatus status = co_await service_.fetch();
    if (!*alive) co_return;
    if (!shown_) {
      refreshing_ = false;
      co_return;
    }
    status_ = status;
    // Both grants arriving while awaited end the watching, so later resumes skip the check. Any
    // successful check uses up the wait, even if a permission is still missing.
    if (awaiting_grant_ && status.microphone && status.accessibility) {
      watching_ = false;
      all_granted_ = true;
    }
    awaiting_grant_ = false;
    if (error_shown_) error_text_.reset();
    error_shown_ = false;
    if (status.microphone && !microphone_reported_) {
      microphone_reported_ = true;
      if (on_microphone_granted_) on_microphone_granted_();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Checked again because the microphone callback may itself have destroyed this object.
  if (!*alive) co_return;
  if (failure && shown_) {
    error_shown_ = true;
    error_text_ = std::string(kPermissionCheckFailedText);
  }
  refreshing_ = false;
}

QCoro::Task<> PermissionCheckState::onAppResumed() {
  if (watching_) co_await refresh();
}

}  // namespace app
