#include "app/onboarding/scratchpad_tip_seen_writer.h"

#include <array>

#include "app/onboarding/ui_interaction_lists.h"
#include "app/scratchpad/scratchpad_tip_store.h"

namespace app {

void ScratchpadTipSeenWriter::write(const base::Json& uiInteractions) {
  if (!hasInteractions(uiInteractions)) return;
  for (const std::string_view key : std::array{kNoFieldNoticeTipKey, kResizeHintTipKey}) {
    if (interactionTypes(uiInteractions, key).empty()) continue;
    tips_.remember(key);
  }
}

}  // namespace app
