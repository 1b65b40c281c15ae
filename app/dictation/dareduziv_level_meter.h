#pragma once
// The home dictation panel's live level meter: sixteen bar heights (each a
// fraction from 0.04 to 1.0) that follow the dictation's audio level while
// the panel shows its waveform. A level shapes the targets, highest in the
// middle, with a little random jitter; every frame moves each shown height
// 18 % of the way to its target. The bars themselves are drawn by the
// level-bars painter in 155 x 40.
#include <array>
#include <cstddef>
#include <functional>

namespace app {

class DareduzivLevelMeter {
 public:
  static constexpr std::size_t kBars = 16;
  static constexpr double kRest = 0.04;
  // Uniform in [0, 1), one draw per bar and level.
  using Random = std::function<double()>;

  explicit DareduzivLevelMeter(Random random);

  // The meter comes up: every height and target rests, and the last level
  // is 0.
  void start();
  // The dictation's level (0 while there is no state); a change of less
  // than 0.01 either way is ignored.
  void levelChanged(double level);
  // One frame: true when a shown height moved (by more than 0.001).
  bool frame();

  const std::array<double, kBars>& shown() const { return shown_; }
  const std::array<double, kBars>& targets() const { return targets_; }

 private:
  Random random_;
  std::array<double, kBars> shown_{};
  std::array<double, kBars> targets_{};
  double level_ = 0.0;
};

// The generator the program's meter draws from.
DareduzivLevelMeter::Random uniformLevelJitter();

}  // namespace app
