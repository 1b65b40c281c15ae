#include "app/onboarding/scratchpad_tip_seen_writer.h"

#include <array>

#include "app/core/preferences/local_preferences.h"
#include "app/onboarding/ui_interaction_lists.h"

namespace app {

namespace {
constexpr std::array<std::string_view, 2> kTipKeys{"ovelin_dareduziv_scratchpad_no_field_notice_v1",
                                                   "ovelin_dareduziv_scratchpad_resize_hint_v2"};
}

std::string ScratchpadTipSeenWriter::preferenceKey(std::string_view tipKey) const {
  const std::optional<std::int64_t> account = accountId_ ? accountId_() : std::nullopt;
  const std::string scope = account ? std::to_string(*account) : "device";
  return "scratchpad_tip_" + scope + "_" + std::string(tipKey);
}

void ScratchpadTipSeenWriter::write(const base::Json& uiInteractions) {
  if (!hasInteractions(uiInteractions)) return;
  for (const std::string_view key : kTipKeys) {
    if (interactionTypes(uiInteractions, key).empty()) continue;
    preferences_.write(preferenceKey(key), base::Json(true));
  }
}

}  // namespace app
