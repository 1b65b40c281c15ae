#pragma once
// The voice-command chip row's arrows: shown only when the chips overflow,
// each enabled while the list can scroll its way; a press moves by 80 % of
// the visible width, clamped to the scroll extents.
#include <optional>

namespace app {

struct ChipRowExtents {
  double offset = 0;
  double minExtent = 0;
  double maxExtent = 0;
};

struct ChipRowFlags {
  bool hasOverflow = false;
  bool canScrollBack = false;
  bool canScrollForward = false;
  bool operator==(const ChipRowFlags&) const = default;
};

inline constexpr double kChipRowStepFraction = 0.8;
inline constexpr int kChipRowScrollMs = 250;

// `extents` is none while the list is not attached: the flags stay as
// they were.
ChipRowFlags chipRowFlags(std::optional<ChipRowExtents> extents, ChipRowFlags current);
double chipRowArrowTarget(const ChipRowExtents& extents, double availableWidth, bool forward);

}  // namespace app
