#pragma once
// Whether the app has been granted microphone and accessibility access, as
// the host answers "getStatus" on "com.ovelin/macos_permissions", and the
// screen state that asks again whenever the app returns to the foreground
// and tells its screen once the microphone is granted. The Linux desktop
// program registers no handler on that channel, so here every check ends in
// "Couldn’t check access. Please try again.".
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/targets/bridge_call.h"

namespace app {

inline constexpr std::string_view kPermissionsChannel = "com.ovelin/macos_permissions";
inline constexpr std::string_view kPermissionCheckFailedText = "Couldn\u2019t check access. Please try again.";

// The host did not answer the check with a status.
class PermissionCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PermissionStatus {
  bool microphone = false;
  bool accessibility = false;

  // The reply's "microphone" and "accessibility", each granted only when it
  // is exactly true; a null reply is an empty map (nothing granted). Throws
  // PermissionCheckError for a reply that is neither.
  static PermissionStatus fromReply(const uiruntime::ChannelValue& reply);
  bool operator==(const PermissionStatus&) const = default;
};

// Stateless: the boot hands one to the main screen.
class PermissionStatusService {
 public:
  // `invoke` calls on the permissions channel; without one every fetch
  // fails as a channel without a handler does.
  explicit PermissionStatusService(ChannelInvoke invoke) : invoke_(std::move(invoke)) {}

  // "getStatus" without arguments. Throws PermissionCheckError for an
  // error, not implemented (no handler), or no answer.
  QCoro::Task<PermissionStatus> fetch() const;

 private:
  ChannelInvoke invoke_;
};

class PermissionCheckState {
 public:
  // `onMicrophoneGranted` is called the first time a check finds the
  // microphone granted, and never again.
  PermissionCheckState(const PermissionStatusService& service, std::function<void()> onMicrophoneGranted);
  ~PermissionCheckState();
  PermissionCheckState(const PermissionCheckState&) = delete;
  PermissionCheckState& operator=(const PermissionCheckState&) = delete;

  // One check; returns at once while another is under way. Never throws:
  // a failed check shows kPermissionCheckFailedText while the screen is
  // shown.
  QCoro::Task<> refresh();
  // The app came back to the foreground: a check while watching.
  QCoro::Task<> onAppResumed();
  // The screen is no longer shown: a check under way changes nothing more.
  void dispose() { shown_ = false; }

  // Set by the screen: re-check on resume; a grant was requested and both
  // permissions are expected.
  void setWatching(bool watching) { watching_ = watching; }
  void setAwaitingGrant(bool awaiting) { awaiting_grant_ = awaiting; }

  const PermissionStatus& status() const { return status_; }
  bool refreshing() const { return refreshing_; }
  bool watching() const { return watching_; }
  bool awaitingGrant() const { return awaiting_grant_; }
  bool allGranted() const { return all_granted_; }
  bool microphoneReported() const { return microphone_reported_; }
  bool errorShown() const { return error_shown_; }
  const std::optional<std::string>& errorText() const { return error_text_; }

 private:
  const PermissionStatusService& service_;
  std::function<void()> on_microphone_granted_;
  // Cleared when this goes; a check under way looks at it after its wait.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PermissionStatus status_;
  bool shown_ = true;
  bool refreshing_ = false;
  bool watching_ = false;
  bool awaiting_grant_ = false;
  bool all_granted_ = false;
  bool microphone_reported_ = false;
  bool error_shown_ = false;
  std::optional<std::string> error_text_;
};

}  // namespace app
