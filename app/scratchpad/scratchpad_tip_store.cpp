#include "app/scratchpad/scratchpad_tip_store.h"

#include "app/core/logging/logging_service.h"
#include "app/core/preferences/local_preferences.h"
#include "app/core/time/detached_tasks.h"
#include "app/onboarding/ui_interactions.h"
#include "app/scratchpad/scratchpad_switches.h"
#include "base/failure.h"

namespace app {

std::string ScratchpadTipStore::preferenceKey(std::string_view key) const {
  const std::optional<std::int64_t> account = deps_.accountId ? deps_.accountId() : std::nullopt;
  return scratchpadTipPrefKey(key, account ? std::optional<std::string>(std::to_string(*account)) : std::nullopt);
}

bool ScratchpadTipStore::seen(std::string_view key) const {
  const std::optional<base::Json> stored = deps_.preferences.read(preferenceKey(key));
  return stored && stored->is_boolean() && stored->get<bool>();
}

void ScratchpadTipStore::remember(std::string_view key) { deps_.preferences.write(preferenceKey(key), base::Json(true)); }

void ScratchpadTipStore::markSeen(const std::string& key) {
  try {
    remember(key);
  } catch (...) {
    deps_.logging.warning("Could not keep the scratchpad tip " + key +
                              " as seen: " + base::failure_message(std::current_exception()),
                          "Scratchpad", {});
    return;
  }
  UiInteractionRepository* interactions = &deps_.interactions;
  deps_.tasks.spawn([interactions, key]() -> QCoro::Task<> {
    // The repository logs its own failure.
    [[maybe_unused]] const Outcome<Unit> recorded = co_await interactions->recordUiInteraction("seen", key);
  });
}

}  // namespace app
