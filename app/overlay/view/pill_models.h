#pragma once
// The pill's parts as plain models for its QML: what the pill shows, the
// level meter's bars, the window drag tracker, the window opacity sync and
// the report of the visible content's extent. None needs a window.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/macros/tour_and_overlay_helpers.h"
#include "app/store/enums/overlay_enums.h"
#include "app/store/records/overlay_records.h"

namespace app {

// The amplitude as the overlay keeps it: not finite is 0, else 0..1.
double readAmplitude(double value);

enum class PillView { transferring, recording, processing, idle };

// The first matching row wins: transferring, recording, processing, idle.
PillView pillViewFor(bool transferring, bool recording, bool processing);

struct ProcessingText {
  std::string text;
  bool errorColour = false;
};
// The processing view's text for the flow state and the label.
ProcessingText processingTextFor(FlowOverlayState flow, const std::optional<std::string>& label);

// Eleven bars: targets and shown levels, both from 0.2. A change of level
// restarts the 100 ms animation clock; each of its frames moves every shown
// level 30 % of the way to its target.
class LevelMeterModel {
 public:
  static constexpr std::size_t kBars = kOverlayLevelBarCount;
  static constexpr double kRest = kOverlayLevelBarRest;
  // Uniform in [0, 1): each bar's jitter.
  using Random = std::function<double()>;

  explicit LevelMeterModel(Random random);

  // The pill's recording mode and the kept amplitude, as they change.
  void update(bool recording, double amplitude);
  void frame();
  // One frame of the clock, `sinceMs` after the one before: the shown
  // levels move, and the clock ends once 100 ms passed since its restart.
  void tick(double sinceMs);

  const std::array<double, kBars>& targets() const { return targets_; }
  const std::array<double, kBars>& shown() const { return shown_; }
  // The animation clock was restarted by the last change and runs.
  bool clockRunning() const { return clockRunning_; }

 private:
  Random random_;
  std::array<double, kBars> targets_;
  std::array<double, kBars> shown_;
  bool recording_ = false;
  double amplitude_ = 0.0;
  bool clockRunning_ = false;
  double clockElapsedMs_ = 0.0;
};

// At most one drag per press, once the pointer is 5 logical pixels from
// where it went down.
class DragTracker {
 public:
  static constexpr double kStartDistance = 5.0;
  explicit DragTracker(std::function<void()> startDrag) : startDrag_(std::move(startDrag)) {}

  void pointerDown(double x, double y);
  void pointerMove(double x, double y);
  void pointerUp();
  // A control with pointer input of its own takes the next press.
  void skipNextPress() { skipNext_ = true; }
  // A button's press never goes on to drag the window.
  void disarm();

 private:
  std::function<void()> startDrag_;
  bool skipNext_ = false;
  bool armed_ = false;
  std::optional<std::pair<double, double>> pressAt_;
  bool started_ = false;
};

// The window alpha sent only when it changes, remembered once the request
// succeeded.
class OpacitySync {
 public:
  static int alphaFor(double opacity);
  // The alpha to request now, none when it is the one last sent.
  std::optional<int> pending(double opacity) const;
  void sent(int alpha) { last_ = alpha; }

 private:
  int last_ = 255;
};

struct MeasuredBox {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool laidOut = false;
  // The corner radius the box is drawn with.
  double radius = 0.0;
};
// The insets from the view's edges to the union of the laid-out boxes, in
// physical pixels; none when no box is laid out.
std::optional<OverlayContentInsets> extentInsets(const std::vector<MeasuredBox>& boxes, double viewWidth,
                                                 double viewHeight, double dpr);

// A box the pill view draws in, in physical pixels of the window, with
// the radius its corners are drawn with.
struct DrawnBox {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t radius = 0;
  friend bool operator==(const DrawnBox&, const DrawnBox&) = default;
};
// The laid-out boxes in physical pixels, cut to the view, their edges
// rounded outwards (no drawn pixel left out) and their corner radius
// rounded down (no drawn pixel cut off), at most half the smaller side;
// empty ones and ones with a coordinate that is not a number are left out.
std::vector<DrawnBox> drawnShape(const std::vector<MeasuredBox>& boxes, double viewWidth, double viewHeight,
                                 double dpr);

// One style code per code point of the text, from runs clamped to it
// (later runs win); none without a run.
struct FormatRun {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t style = 0;
};
std::optional<std::vector<std::int64_t>> styleCodes(const std::u32string& text, const std::vector<FormatRun>& runs);

// A code-point offset of the text as the UTF-16 offset QML counts in
// (clamped to the text).
std::int64_t utf16Offset(const std::u32string& text, std::int64_t codePoints);
// The reverse, for offsets coming back from QML.
std::int64_t codePointOffset(const std::u32string& text, std::int64_t utf16Units);

}  // namespace app
