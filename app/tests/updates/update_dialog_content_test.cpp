/*
 * Checks the texts, labels and flags that updateDialogContent computes from an update, a view and
 * a flow state, along with the two ready dialogs. The function is called directly with plain
 * values, so no flow, scheduler or window is involved. The first test varies the update under the
 * info view, and the second keeps one update and varies the view and the download state.
 */
#include "app/updates/update_dialog_content.h"

#include <memory>

#include <gtest/gtest.h>

namespace app {
namespace {

UpdateFlowState downloading(std::int64_t received, std::int64_t total) {
  return UpdateFlowStateDownloading(
      {.progress = std::make_shared<const DownloadProgress>(
           DownloadProgress({.bytesReceived = received, .bytesExpected = total}))});
}

TEST(UpdateDialogContentTest, TheOfferFollowsCriticalSizeAndNotes) {
  // A size of 0 counts as unknown and gives no size text, while notes made only of spaces are
  // passed on untrimmed.
  const UpdateInfo optional({.version = U"1.2.0", .size = 0, .releaseNotes = U"  "});
  const UpdateDialogContent offer = updateDialogContent(optional, UpdateDialogView::info, UpdateFlowStateIdle());
  EXPECT_EQ(offer.title, "Update Available");
  EXPECT_EQ(offer.versionChip, "v1.2.0");
  EXPECT_FALSE(offer.sizeText);
  EXPECT_EQ(offer.releaseNotes, "  ");
  EXPECT_EQ(offer.secondaryLabel, "Later");
  EXPECT_TRUE(offer.dismissible);

  // 12,897,485 bytes divided by 1,048,576 is just over 12.3, so sizes are counted in binary
  // megabytes and shown with one decimal.
  const UpdateInfo critical({.version = U"1.2.0", .size = 12'897'485, .isCritical = true});
  const UpdateDialogContent required = updateDialogContent(critical, UpdateDialogView::info, UpdateFlowStateIdle());
  EXPECT_EQ(required.title, "Update Required");
  EXPECT_EQ(required.sizeText, "12.3 MB");
  EXPECT_EQ(required.warning, "This update is required to continue using the app.");
  EXPECT_FALSE(required.releaseNotes);
  EXPECT_FALSE(required.secondaryLabel);
  EXPECT_FALSE(required.dismissible);
  // The exit stays missing once the download view is open, where an optional update would offer
  // Cancel.
  EXPECT_FALSE(updateDialogContent(critical, UpdateDialogView::downloading, UpdateFlowStateIdle()).secondaryLabel);
}

TEST(UpdateDialogContentTest, TheDownloadsBarAndTheOtherViews) {
  const UpdateInfo info({.version = U"1.2.0"});
  const auto at = [&](const UpdateFlowState& state) {
    return updateDialogContent(info, UpdateDialogView::downloading, state);
  };
  // 1,048,576 of 3,145,728 bytes is 1 MB of 3 MB. The fraction stays exactly one third, and only
  // the label is rounded to 33%.
  const UpdateDialogContent third = at(downloading(1048576, 3145728));
  EXPECT_EQ(third.progressLeft, "1.0 MB / 3.0 MB");
  EXPECT_EQ(third.progressRight, "33%");
  ASSERT_TRUE(third.progress);
  EXPECT_DOUBLE_EQ(*third.progress, 1.0 / 3.0);
  // A total of -1 means the length is not known: the text falls back to the received amount and
  // progress is left empty, since no fraction can be computed.
  EXPECT_EQ(at(downloading(1048576, -1)).progressLeft, "1.0 MB downloaded");
  EXPECT_FALSE(at(downloading(1048576, -1)).progress);
  EXPECT_EQ(at(UpdateFlowStateIdle()).progressLeft, "Preparing download\u2026");
  EXPECT_EQ(updateDialogContent(info, UpdateDialogView::installing, UpdateFlowStateIdle()).message,
            "The app will restart shortly.");
  const UpdateDialogContent failed = updateDialogContent(info, UpdateDialogView::error, UpdateFlowStateIdle());
  EXPECT_EQ(failed.message, "Failed to download or verify the update. Please check your connection and try again.");
  EXPECT_EQ(failed.primaryLabel, "Retry");
  EXPECT_EQ(readyToInstallDialog("1.2.0").message,
            "Version 1.2.0 has been downloaded and is ready to install. The app will restart automatically.");
  EXPECT_EQ(readyToInstallDialog("1.2.0").actionLabel, "Restart & Update");
  EXPECT_EQ(readyToRelaunchDialog("1.2.0").actionLabel, "Relaunch to update");
}

}  // namespace
}  // namespace app
