#include "app/overlay/overlay_stores.h"

#include <stdexcept>
#include <string>

#include "app/overlay/overlay_placement.h"
#include "app/overlay/scratchpad_appearance.h"
#include "base/failure.h"

namespace app {

Outcome<Unit> OverlayPlacementStore::save(OverlayView view, const OverlayPlacement& placement) {
  try {
    preferences_.write(placementPreferenceKey(view), base::Json(placementToJson(placement).dump()));
    return Unit{};
  } catch (...) {
    return makeFailure<StorageFailure>("Could not save the " + std::string(overlayViewName(view)) +
                                       " placement: " + base::failure_message(std::current_exception()));
  }
}

Outcome<LoadedPlacements> OverlayPlacementStore::load() const {
  try {
    LoadedPlacements loaded;
    for (const OverlayView view : allMembers<OverlayView>()) {
      const std::optional<base::Json> stored = preferences_.read(placementPreferenceKey(view));
      if (!stored) continue;
      if (!stored->is_string()) {
        throw std::runtime_error("the stored " + std::string(overlayViewName(view)) + " placement is not a text");
      }
      base::JsonParseError error;
      const base::Json decoded = base::parse_outside_json(stored->get_ref<const std::string&>(), error);
      if (std::optional<OverlayPlacement> placement = parseOverlayPlacement(decoded)) {
        loaded.placements.insert_or_assign(view, *placement);
      }
    }
    return loaded;
  } catch (...) {
    return makeFailure<StorageFailure>("Could not read overlay placements: " +
                                       base::failure_message(std::current_exception()));
  }
}

Outcome<Unit> ScratchpadAppearanceStore::save(ScratchpadAppearance appearance) {
  try {
    preferences_.write(kScratchpadAppearancePreference, base::Json(std::string(memberName(appearance))));
    return Unit{};
  } catch (...) {
    return makeFailure<StorageFailure>("Could not save the scratchpad appearance: " +
                                       base::failure_message(std::current_exception()));
  }
}

Outcome<ScratchpadAppearance> ScratchpadAppearanceStore::load() const {
  try {
    const std::optional<base::Json> stored = preferences_.read(kScratchpadAppearancePreference);
    if (!stored || !stored->is_string()) return ScratchpadAppearance::solid;
    return scratchpadAppearanceFromName(stored->get_ref<const std::string&>());
  } catch (...) {
    return makeFailure<StorageFailure>("Could not read the scratchpad appearance: " +
                                       base::failure_message(std::current_exception()));
  }
}

}  // namespace app
