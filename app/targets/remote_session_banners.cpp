/*
 * Two pure functions turn the dictation target's state into banner texts, and the model keeps
 * their last results for the view. Connecting and dismissing go out through the hooks, and each is
 * followed by a refresh that reads the state back. The model changes its banners only in that
 * refresh, never directly from a click.
 */
#include "app/targets/remote_session_banners.h"

#include <utility>

namespace app {

std::optional<RemoteSessionBannerLook> remoteSessionPromptLook(const TextAutomationModeState& state) {
  const CitrixConnectionState connection = state->connectionState;
  // A lost connection has its own notice, so excluding it here keeps the two banners from showing
  // together.
  if (!state->citrixAvailable || state->mode != TextAutomationMode::local || state->userDismissedPrompt ||
      connection == CitrixConnectionState::connecting || connection == CitrixConnectionState::connectionLost) {
    return std::nullopt;
  }
  // Reached only after the dismissal check, so a failed connect does not bring back a dismissed
  // prompt.
  if (connection == CitrixConnectionState::failed) {
    return RemoteSessionBannerLook{.alertType = "danger",
                                   .title = "Connection Failed",
                                   .line = "Unable to connect to remote session. Retry?",
                                   .actionLabel = "Retry"};
  }
  return RemoteSessionBannerLook{.alertType = "info",
                                 .title = "Citrix Session Detected",
                                 .line = "Connect for remote dictation support",
                                 .actionLabel = "Connect"};
}

std::optional<RemoteSessionBannerLook> connectionLostLook(const TextAutomationModeState& state) {
  // Neither the mode nor the bridge's availability matters here, unlike for the prompt.
  if (state->connectionState != CitrixConnectionState::connectionLost || state->userDismissedPrompt) {
    return std::nullopt;
  }
  return RemoteSessionBannerLook{.alertType = "warning",
                                 .title = "Citrix Connection Lost",
                                 .line = "Using local mode. Reconnect to resume remote dictation.",
                                 .actionLabel = "Reconnect"};
}

RemoteSessionBannersModel::RemoteSessionBannersModel(RemoteSessionBannerHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
  // Fills both looks at once, so the properties are right before the first state change is
  // reported.
  refresh();
}

void RemoteSessionBannersModel::refresh() {
  const TextAutomationModeState state = hooks_.state ? hooks_.state() : TextAutomationModeState();
  std::optional<RemoteSessionBannerLook> prompt = remoteSessionPromptLook(state);
  std::optional<RemoteSessionBannerLook> lost = connectionLostLook(state);
  // Without a visible difference nothing is emitted. Otherwise both looks are stored before the
  // signal, so a listener never reads a new one beside an old one.
  if (prompt == prompt_ && lost == lost_) return;
  prompt_ = std::move(prompt);
  lost_ = std::move(lost);
  emit changed();
}

void RemoteSessionBannersModel::dismiss() {
  // Needs both hooks, since the whole state is read, altered in one field and put back.
  if (!hooks_.state || !hooks_.replaceState) return;
  TextAutomationModeStateFields fields = hooks_.state().fields();
  fields.userDismissedPrompt = true;
  hooks_.replaceState(TextAutomationModeState(std::move(fields)));
  refresh();
}

void RemoteSessionBannersModel::connectSession() {
  // A click that arrives when neither banner is held starts no connection.
  if (!prompt_ && !lost_) return;
  if (hooks_.connectRemoteSession) hooks_.connectRemoteSession();
  // Shows whatever state the hook has set by the time it returns; a result that comes later needs
  // another refresh.
  refresh();
}

}  // namespace app
