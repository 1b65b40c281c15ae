#pragma once
// What the EHR tour's first dialog says and does for the user's EHR as it
// stands: its texts with the EHR's name, the status line, the hint, the
// primary action and its label, and whether the extension link shows.
#include <optional>

#include "app/store/enums/ehr_enums.h"
#include "app/store/records/tour_records.h"

namespace app {

// "your EHR" in the title, body and button replaced by the EHR's name,
// when it has one.
WalkthroughStep ehrStepTexts(const WalkthroughStep& step, const EhrTarget& target);
std::optional<Text> ehrStatusMessage(const EhrTarget& target);
std::optional<Text> ehrTryHint(const EhrTarget& target);
// None: the dialog's button is disabled.
std::optional<EhrStartAction> ehrStartAction(const EhrTarget& target);
std::optional<Text> ehrStartLabel(const EhrTarget& target);
bool ehrExtensionLinkShown(const EhrTarget& target);

}  // namespace app
