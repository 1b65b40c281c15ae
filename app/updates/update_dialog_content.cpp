/*
 * Builds the update dialogs' texts as plain values from a release, a view and the flow's state,
 * keeping nothing between calls. The flow's state matters to the downloading view alone, so a
 * caller that wants a moving bar has to call again on each change of the flow. A button whose
 * label is left unset does not exist for the dialog's model, which checks the label before it runs
 * the button's action.
 */
#include "app/updates/update_dialog_content.h"

#include "app/store/records/text.h"
#include "app/updates/installer_download.h"

namespace app {

UpdateDialogContent updateDialogContent(const UpdateInfo& info, UpdateDialogView view, const UpdateFlowState& flow,
                                        const std::optional<std::string>& error) {
  UpdateDialogContent content;
  const bool critical = info->isCritical;
  content.versionChip = "v" + toUtf8(info->version);
  content.dismissible = !critical;
  switch (view) {
    case UpdateDialogView::info:
      content.title = critical ? "Update Required" : "Update Available";
      // A size of zero or less leaves the size text unset instead of showing "0 MB".
      if (info->size > 0) content.sizeText = formatMegabytes(info->size) + " MB";
      if (critical) content.warning = "This update is required to continue using the app.";
      if (info->releaseNotes && !info->releaseNotes->empty()) content.releaseNotes = toUtf8(*info->releaseNotes);
      if (!critical) content.secondaryLabel = "Later";
      content.primaryLabel = "Update Now";
      break;
    case UpdateDialogView::downloading: {
      content.title = "Downloading update...";
      if (!critical) content.secondaryLabel = "Cancel";
      // The flow may be in another state while this view shows, so both counts then fall back to 0
      // and the text is "Preparing download…".
      const auto* downloading = std::get_if<UpdateFlowStateDownloading>(&flow);
      const std::int64_t received = downloading ? (*(*downloading)->progress)->bytesReceived : 0;
      const std::int64_t total = downloading ? (*(*downloading)->progress)->bytesExpected : 0;
      // The total is checked before the division. With 5000000 of 20000000 bytes the fraction is
      // 0.25; without a total it stays unset, which the model reports as -1.
      if (total > 0) {
        content.progress = static_cast<double>(received) / static_cast<double>(total);
        content.progressLeft = formatMegabytes(received) + " MB / " + formatMegabytes(total) + " MB";
        content.progressRight = std::to_string(installerProgressPercent(received, total)) + "%";
      } else if (received > 0) {
        content.progressLeft = formatMegabytes(received) + " MB downloaded";
      } else {
        content.progressLeft = "Preparing download\u2026";
      }
      break;
    }
    case UpdateDialogView::installing:
      content.title = "Installing update...";
      content.message = "The app will restart shortly.";
      break;
    case UpdateDialogView::error:
      content.title = "Download Failed";
      // An empty error text counts as none and gets the general failure text.
      content.message = error && !error->empty()
                            ? *error
                            : "Failed to download or verify the update. Please check your connection and try again.";
      content.secondaryLabel = "Close";
      content.primaryLabel = "Retry";
      break;
  }
  return content;
}

ReadyDialogContent readyToInstallDialog(const std::string& version) {
  return {.versionChip = "v" + version,
          .message = "Version " + version +
                     " has been downloaded and is ready to install. The app will restart automatically.",
          .actionLabel = "Restart & Update"};
}

ReadyDialogContent readyToRelaunchDialog(const std::string& version) {
  return {.versionChip = "v" + version,
          .message = "Version " + version +
                     " is installed and ready. Relaunch to start using it; it only takes a moment.",
          .actionLabel = "Relaunch to update"};
}

}  // namespace app
