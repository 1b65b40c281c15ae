#pragma once
// What the user is told of an update that failed, in words to act on: the
// failure as the flow names it ("The update could not be downloaded or
// verified.", "The update could not be installed in the background."),
// then, by the failure's code, what went wrong and what to do about it.
#include <optional>

#include "app/store/records/text.h"

namespace app {

struct UpdateDownloadResult;

inline constexpr char32_t kDownloadFailedMessage[] = U"The update could not be downloaded or verified.";
inline constexpr char32_t kStageFailedMessage[] = U"The update could not be installed in the background.";

// An in-app download that ended in `result` (a refusal or a failure).
Text downloadFailureMessage(const UpdateDownloadResult& result);
// An updater's failure code for its attempt ("sha256_mismatch",
// "download_truncated", "installer_exit_4", ...); none or an unknown code:
// the failure alone.
Text stageFailureMessage(const std::optional<Text>& failureCode);

}  // namespace app
