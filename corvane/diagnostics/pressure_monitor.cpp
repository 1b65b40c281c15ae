#include "corvane/diagnostics/pressure_monitor.h"

#include <exception>
#include <utility>

#include "base/duration.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.pipeline_pressure");
  return log;
}

class SteadyTicks final : public PressureTicks {
 public:
  explicit SteadyTicks(double period_s) : period_s_(period_s) {}
  boost::asio::awaitable<void> next(base::CancelToken token) override {
    co_await base::sleep_for(base::seconds(period_s_), std::move(token));
  }

 private:
  double period_s_;
};

}  // namespace

std::unique_ptr<PressureTicks> steady_pressure_ticks(double period_s) {
  return std::make_unique<SteadyTicks>(period_s);
}

PipelinePressureMonitor::PipelinePressureMonitor(Probe probe, Sink sink, std::function<double()> monotonic_s,
                                                 std::unique_ptr<PressureTicks> ticks, double tick_s)
    : probe_(std::move(probe)),
      sink_(std::move(sink)),
      ticks_(ticks ? std::move(ticks) : steady_pressure_ticks(tick_s)),
      tick_s_(tick_s),
      judge_(std::move(monotonic_s)) {}

std::optional<PressureTransition> PipelinePressureMonitor::tick() {
  PressureSample sample;
  try {
    sample = probe_();
  } catch (const std::exception&) {
    logger().debug("pressure probe failed\n{}", base::describe_failure(std::current_exception()));
    return std::nullopt;
  }
  std::optional<PressureTransition> transition = judge_.observe(sample);
  if (!transition) return std::nullopt;
  try {
    if (sink_) sink_(*transition, sample);
  } catch (const std::exception&) {
    logger().debug("pressure transition sink failed\n{}", base::describe_failure(std::current_exception()));
  }
  return transition;
}

boost::asio::awaitable<void> PipelinePressureMonitor::run(base::CancelToken token) {
  for (;;) {
    co_await ticks_->next(token);
    tick();
  }
}

}  // namespace corvane
