#pragma once
// Marks the scratchpad's tips the user already saw (on this machine or
// another) as seen, from the user-info reply's UI interactions, so the
// scratchpad does not show them again.
#include "base/json.h"

namespace app {

class ScratchpadTipStore;

class ScratchpadTipSeenWriter {
 public:
  explicit ScratchpadTipSeenWriter(ScratchpadTipStore& tips) : tips_(tips) {}

  // Throws when a preference could not be kept.
  void write(const base::Json& uiInteractions);

 private:
  ScratchpadTipStore& tips_;
};

}  // namespace app
