#pragma once
// Small rules that the tours and the overlay draw with: which tour targets
// take input, the outline's breathing, the practice card's word count and
// the overlay's level bars.
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "app/store/records/text.h"
#include "app/store/records/tour_records.h"

namespace app {

// The step's target stays clickable inside the spotlight: a step that
// advances on a microphone or macro choice, or one anchored on the macro
// editor form's fields and its Save.
bool letsTargetReceiveInput(const WalkthroughStep& step);

// The breathing outline's opacity at animation value `value` (0 to 1):
// 0.45 + 0.45 × the ease-in-out value, so never fully transparent.
double breatheOpacity(double value);
// The ring's shadow at animation value `value`: its spread (0 to 8) and
// opacity (0.3 down to 0).
double ringSpread(double value);
double ringOpacity(double value);

// 0 for a text that is blank after trimming, else the parts it splits
// into at runs of white space.
int countWords(TextView text);

inline constexpr std::size_t kOverlayLevelBarCount = 11;
inline constexpr double kOverlayLevelBarRest = 0.2;
// One rebuild of the overlay pill's bars: each of the first eleven shown
// levels (0.2 where none is shown yet) moves 30 % of the way toward its
// target; a bar without a target keeps its level.
std::vector<double> stepOverlayLevelBars(std::span<const double> shown, std::span<const double> targets);

// The recording bars' heights for a level (0 to 1): taller in the middle,
// with a jitter of ±0.1 from `random` (uniform in [0, 1)), each within
// [0.15, 1].
std::array<double, kOverlayLevelBarCount> recordingBarHeights(double level, const std::function<double()>& random);

}  // namespace app
