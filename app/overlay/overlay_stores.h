#pragma once
// The overlay's stored placements (one per view) and scratchpad appearance
// in the local preferences. The stores do not log: their failures carry
// the messages the engine logs.
#include <map>

#include "app/core/failures/failures.h"
#include "app/core/preferences/local_preferences.h"
#include "app/store/records/overlay_records.h"

namespace app {

struct LoadedPlacements {
  std::map<OverlayView, OverlayPlacement> placements;
};

class OverlayPlacementStore {
 public:
  explicit OverlayPlacementStore(LocalPreferences& preferences) : preferences_(preferences) {}
  // "Could not save the <view> placement: <error>".
  Outcome<Unit> save(OverlayView view, const OverlayPlacement& placement);
  // A value that is absent, does not decode or is no placement is skipped;
  // one that is not a text fails the whole load. "Could not read overlay
  // placements: <error>".
  Outcome<LoadedPlacements> load() const;

 private:
  LocalPreferences& preferences_;
};

class ScratchpadAppearanceStore {
 public:
  explicit ScratchpadAppearanceStore(LocalPreferences& preferences) : preferences_(preferences) {}
  // "Could not save the scratchpad appearance: <error>".
  Outcome<Unit> save(ScratchpadAppearance appearance);
  // Solid when absent or unknown. "Could not read the scratchpad
  // appearance: <error>".
  Outcome<ScratchpadAppearance> load() const;

 private:
  LocalPreferences& preferences_;
};

}  // namespace app
