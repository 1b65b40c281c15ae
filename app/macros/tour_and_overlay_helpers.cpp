/*
 * Plain calculations without stored state: animation values are clamped to 0 to 1 and mapped to
 * opacity or spread, text is counted in one pass, and bar levels are worked out from the caller's
 * numbers.
 */
#include "app/macros/tour_and_overlay_helpers.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"

namespace app {
namespace {

// The cubic Bézier curve through (0, 0), (x1, y1), (x2, y2), (1, 1), read
// at x: its parameter found by bisection, which is monotone for these
// control points.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
  // One coordinate of the curve at parameter t; the end points 0 and 1 are built in, which leaves
  // t * t * t as the last term.
  const auto at = [](double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  double low = 0;
  double high = 1;
  double t = x;
  // Sixty halvings shrink the interval to 2^-60, so the loop needs no tolerance check.
  for (int i = 0; i < 60; ++i) {
    t = (low + high) / 2;
    if (at(x1, x2, t) < x) low = t;
    else high = t;
  }
  return at(y1, y2, t);
}

bool isSpace(char32_t c) { return base::unicode::is_whitespace(c); }

}  // namespace

bool letsTargetReceiveInput(const WalkthroughStep& step) {
  if (step->advanceOn == AdvanceSignal::micSelected || step->advanceOn == AdvanceSignal::macroSelected) return true;
  const Text& anchor = step->anchorId;
  return anchor == U"macro_audio_trigger" || anchor == U"macro_content" || anchor == U"macro_format" ||
         anchor == U"macro_save";
}

double breatheOpacity(double value) {
  const double v = std::clamp(value, 0.0, 1.0);
  // Value 0 gives 0.45, 0.5 gives 0.675 and 1 gives 0.9.
  return 0.45 + 0.45 * cubicBezier(0.42, 0, 0.58, 1, v);
}

double ringSpread(double value) { return 8 * std::clamp(value, 0.0, 1.0); }
double ringOpacity(double value) { return 0.3 * (1 - std::clamp(value, 0.0, 1.0)); }

int countWords(TextView text) {
  int words = 0;
  bool inWord = false;
  for (const char32_t c : text) {
    if (isSpace(c)) {
      inWord = false;
    } else if (!inWord) {
      // A word is counted at its first character, so leading, trailing and repeated spaces add
      // nothing.
      inWord = true;
      ++words;
    }
  }
  return words;
}

std::vector<double> stepOverlayLevelBars(std::span<const double> shown, std::span<const double> targets) {
  std::vector<double> out(kOverlayLevelBarCount, kOverlayLevelBarRest);
  for (std::size_t j = 0; j < kOverlayLevelBarCount; ++j) {
    if (j < shown.size()) out[j] = shown[j];
    // Runs after the shown level is copied in, as it moves from that level: 0.2 with target 1
    // becomes 0.2 + 0.8 * 0.3 = 0.44.
    if (j < targets.size()) out[j] += (targets[j] - out[j]) * 0.3;
  }
  return out;
}

std::array<double, kOverlayLevelBarCount> recordingBarHeights(double level, const std::function<double()>& random) {
  std::array<double, kOverlayLevelBarCount> out{};
  for (std::size_t j = 0; j < kOverlayLevelBarCount; ++j) {
    const double e = std::abs(static_cast<double>(j) - 5.5);
    const double r = random();
    // For bar 0 at level 1 with r = 0.5 the jitter is 0 and the height is 0.5 * 0.85 + 0.15 =
    // 0.575.
    const double height = (1 - e / 5.5 * 0.5) * level * 0.85 + 0.15 + (r * 0.2 - 0.1);
    out[j] = std::clamp(height, 0.15, 1.0);
  }
  return out;
}

}  // namespace app
