// The guided tours' per-frame and per-change work. One frame of the tour
// layer with 40 anchors on screen: the tracked anchor measured through the
// registry, compared with its last rectangle and the layer built again;
// the anchor moves every other frame, so half the frames rebuild. Its
// target is a p99 under 0.5 ms. And the EHR target's recompute and publish
// when the dictation target's state changes (the remote session flipping
// between connected and not, so every change publishes): p99 under 50 µs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/onboarding/ehr_target_notifier.h"
#include "app/onboarding/tour_anchors.h"
#include "app/onboarding/tour_layer.h"
#include "app/onboarding/walkthrough_tours.h"
#include "bench/support/latency_samples.h"

namespace {

using corvane::bench::LatencySamples;

// Timers never fire here: the benchmark drives the work itself.
class IdleScheduler final : public app::Scheduler {
 public:
  void after(std::chrono::milliseconds, std::function<void()>) override {}
};

void BM_TourLayerFrameWithFortyAnchors(benchmark::State& state) {
  app::WalkthroughAnchorRegistry registry;
  const std::vector<app::Text> ids = [] {
    std::vector<app::Text> out{U"play_button", U"mic_selector", U"scratchpad_field", U"macro_list"};
    for (int i = static_cast<int>(out.size()); i < 40; ++i) out.push_back(U"anchor_" + app::toText(std::to_string(i)));
    return out;
  }();
  double shift = 0;
  std::vector<std::unique_ptr<app::TourAnchorState>> anchors;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const double top = 20.0 * static_cast<double>(i);
    anchors.push_back(std::make_unique<app::TourAnchorState>(app::TourAnchorDeps{
        .registry = registry,
        .anchorId = ids[i],
        .afterFrame = [](std::function<void()> run) { run(); },
        .measureChild = [top, &shift] { return std::optional<app::TourRect>({10 + shift, top, 90 + shift, top + 16}); },
    }));
    anchors.back()->build(true, std::nullopt);
    anchors.back()->build(true, std::nullopt);
  }
  const app::WalkthroughTour tour = *app::findTourById(U"welcome");
  app::TourLayerInputs inputs{.tour = &tour, .stepIndex = 2, .furthestStepIndex = 2};
  app::TourAnchorTracking tracking(registry);
  app::TourLayer layer = app::tourLayerFor(inputs);
  tracking.track(layer.trackedAnchorId, app::Text(U"start_dareduziv"));
  LatencySamples samples;
  int rebuilds = 0;
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    shift = odd ? 1 : 0;
    const auto start = LatencySamples::Clock::now();
    // Every anchor on screen is measured once a frame.
    for (const app::Text& id : ids) benchmark::DoNotOptimize(registry.keyFor(id).measure());
    if (tracking.measure()) {
      inputs.anchorRectangle = tracking.rectangle();
      inputs.anchorRectangleStepId = tracking.rectangleStepId();
      layer = app::tourLayerFor(inputs);
      ++rebuilds;
    }
    benchmark::DoNotOptimize(layer);
    samples.add_since(start);
  }
  samples.report(state);
  state.counters["rebuilds"] = rebuilds;
}
BENCHMARK(BM_TourLayerFrameWithFortyAnchors)->Repetitions(5)->ReportAggregatesOnly(true);

QCoro::Task<std::set<std::string>> nothingRunning(std::vector<std::string>) { co_return std::set<std::string>(); }

void BM_EhrTargetRecomputeAndPublish(benchmark::State& state) {
  IdleScheduler scheduler;
  app::DetachedTasks tasks;
  bool connected = false;
  app::EhrTargetSources sources;
  sources.site = [] { return app::EhrSiteView{.configured = {app::SiteEhr::eClinicalWorks}}; };
  sources.citrixAvailable = [] { return true; };
  sources.citrixState = [&connected] {
    return connected ? app::CitrixConnectionState::connected : app::CitrixConnectionState::disconnected;
  };
  sources.findRunningApps = nothingRunning;
  sources.findAppsWithOpenWindows = nothingRunning;
  sources.probeExtension = []() -> QCoro::Task<app::ExtensionInstall> { co_return app::ExtensionInstall::unknown; };
  app::EhrTargetNotifier notifier(sources, scheduler, tasks);
  int published = 0;
  notifier.setListener([&published] { ++published; });
  LatencySamples samples;
  for (auto _ : state) {
    connected = !connected;
    const auto start = LatencySamples::Clock::now();
    notifier.onModeStateChanged();
    benchmark::DoNotOptimize(notifier.state());
    samples.add_since(start);
  }
  samples.report(state);
  state.counters["published"] = published;
}
BENCHMARK(BM_EhrTargetRecomputeAndPublish)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
