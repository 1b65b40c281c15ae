#pragma once
// Small rules that the tours and the overlay draw with: which tour targets
// take input, the outline's breathing, the practice card's word count, the
// overlay's level bars and the history's week picker start.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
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
// A bar's height in units: 18 × its shown level.
double overlayLevelBarHeight(double shown);

// The recording bars' heights for a level (0 to 1): taller in the middle,
// with a jitter of ±0.1 from `random` (uniform in [0, 1)), each within
// [0.15, 1].
std::array<double, kOverlayLevelBarCount> recordingBarHeights(double level, const std::function<double()>& random);

// The week picker's first state: the given day, or today when none is
// given or the given day is after today; the month shown is the first day
// of the selected day's month.
struct WeekPickerStart {
  std::chrono::year_month_day selected;
  std::chrono::year_month_day month;
  bool operator==(const WeekPickerStart&) const = default;
};
WeekPickerStart weekPickerStart(std::optional<std::chrono::year_month_day> given, std::chrono::year_month_day today);

}  // namespace app
