#pragma once
// Carries the engine's command positions (indices of spoken marks in a
// commit's text) over a rewrite of that text: a position survives when its
// character stands unchanged in the common head or the common tail of the
// two texts, else it is dropped. Positions are code points.
#include <cstdint>
#include <span>
#include <vector>

#include "app/store/records/text.h"

namespace app {

struct CommandPositionRealignment {
  // Positions in the new text, in input order.
  std::vector<std::int64_t> kept;
  // Positions in the old text whose character is not found again.
  std::vector<std::int64_t> dropped;
  bool operator==(const CommandPositionRealignment&) const = default;
};

CommandPositionRealignment realignCommandPositions(TextView newText, TextView oldText,
                                                   std::span<const std::int64_t> positions);

}  // namespace app
