#include "app/dictation/dareduziv_level_meter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>

namespace app {
namespace {

// Each bar's share of the level: the middle ones take it all.
constexpr std::array<double, DareduzivLevelMeter::kBars> kShape = {0.3, 0.5, 0.95, 1.0, 1.0, 1.0, 1.0, 1.0,
                                                                   1.0, 1.0, 1.0, 1.0, 1.0, 0.95, 0.5, 0.3};
constexpr double kQuiet = 0.02;
constexpr double kLevelStep = 0.01;
constexpr double kJitter = 0.35;
constexpr double kFollow = 0.18;
constexpr double kSmallestMove = 0.001;

}  // namespace

DareduzivLevelMeter::DareduzivLevelMeter(Random random) : random_(std::move(random)) {}

void DareduzivLevelMeter::start() {
  shown_.fill(kRest);
  targets_.fill(kRest);
  level_ = 0.0;
}

void DareduzivLevelMeter::levelChanged(double level) {
  if (!std::isfinite(level) || std::abs(level - level_) < kLevelStep) return;
  level_ = level;
  if (level < kQuiet) {
    targets_.fill(kRest);
    return;
  }
  for (std::size_t i = 0; i < kBars; ++i) {
    const double jitter = (random_() - 0.5) * kJitter;
    targets_[i] = std::clamp(kShape[i] * level + jitter, kRest, 1.0);
  }
}

bool DareduzivLevelMeter::frame() {
  bool moved = false;
  for (std::size_t i = 0; i < kBars; ++i) {
    if (shown_[i] == targets_[i]) continue;
    const double next = shown_[i] * (1.0 - kFollow) + targets_[i] * kFollow;
    if (std::abs(next - shown_[i]) <= kSmallestMove) continue;
    shown_[i] = next;
    moved = true;
  }
  return moved;
}

DareduzivLevelMeter::Random uniformLevelJitter() {
  auto generator = std::make_shared<std::mt19937>(std::random_device()());
  return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

}  // namespace app
