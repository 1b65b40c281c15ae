#pragma once
// What the update dialogs show, worked out without a window: the update
// dialog's four views (the offer, the download's progress, the install,
// the failure) and the two uses of the ready dialog. Texts from the
// server (release notes) are shown as plain text by the screens.
#include <optional>
#include <string>

#include "app/store/records/update_flow_records.h"

namespace app {

enum class UpdateDialogView { info, downloading, installing, error };

struct UpdateDialogContent {
  std::string title;
  // "v1.2.0".
  std::string versionChip;
  // "12.3 MB" when the size is known.
  std::optional<std::string> sizeText;
  // A critical update cannot be closed, postponed or cancelled.
  bool dismissible = true;
  std::optional<std::string> warning;
  // "What's new" and the notes, when there are any.
  std::optional<std::string> releaseNotes;
  // The buttons: "Later"/"Update Now", "Cancel", "Close"/"Retry".
  std::optional<std::string> secondaryLabel;
  std::optional<std::string> primaryLabel;
  std::string message;
  // The download's bar: its fraction (none: indeterminate) and texts.
  std::optional<double> progress;
  std::string progressLeft;
  std::string progressRight;
};

// `error`: the failure's message, when the view is the failure's.
UpdateDialogContent updateDialogContent(const UpdateInfo& info, UpdateDialogView view, const UpdateFlowState& flow,
                                        const std::optional<std::string>& error = std::nullopt);

struct ReadyDialogContent {
  std::string title = "Update Ready";
  std::string versionChip;
  std::string message;
  std::string actionLabel;
};
// A downloaded installer, and a version staged by an updater.
ReadyDialogContent readyToInstallDialog(const std::string& version);
ReadyDialogContent readyToRelaunchDialog(const std::string& version);

}  // namespace app
