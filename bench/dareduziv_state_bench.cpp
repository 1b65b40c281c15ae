// The level meter's path: one engine level event to the published dictation
// state (about twenty a second while dictating), with an empty session and
// with a long one, whose transcript and segment lists a copy must share
// rather than copy.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/session_event_handlers.h"
#include "app/store/db/app_logger.h"
#include "bench/support/quiet_session.h"

namespace {

using bench::QuietLogger;

class QuietOverlay final : public app::SessionOverlay {
 public:
  bool isShown() const override { return true; }
  void updateAmplitude(double level) override { benchmark::DoNotOptimize(level); }
  void setWarningMessage(const std::optional<std::string>&) override {}
  void setRecording(bool) override {}
  void setProcessing(bool, const std::string&) override {}
  void updateTranscript(const std::string&) override {}
};

void BM_AmplitudeToPublishedState(benchmark::State& state) {
  const auto segments = static_cast<std::size_t>(state.range(0));
  app::DareduzivStateCore core(app::DareduzivStateCoreDeps{});
  app::DareduzivWorkQueue queue;
  QuietOverlay overlay;
  QuietLogger logger;
  app::SessionEventHandlers handlers(app::SessionEventDeps{.core = core,
                                                           .queue = queue,
                                                           .overlay = overlay,
                                                           .log = app::TaggedLogger(logger, "Dareduziv"),
                                                           .debug = [](std::string_view) {},
                                                           .sendSessionStop = {},
                                                           .forwardPause = {},
                                                           .refreshCaretAtSpeechStart = {}});
  core.updateState([&](const app::DareduzivState& current) {
    app::DareduzivState next = current.copyWith();
    next.status = app::DareduzivStatus::active;
    next.sttUpstream = app::SttUpstreamState::connected;
    std::string transcript;
    std::vector<std::string> list;
    for (std::size_t i = 0; i < segments; ++i) {
      list.push_back("Patient reports mild chest pain on exertion.");
      transcript += list.back() + " ";
    }
    next.transcript = std::move(transcript);
    next.transcriptSegments = list;
    next.injectedChunks = std::move(list);
    next.segmentTurnOrders = std::vector<std::optional<std::int64_t>>(segments, 1);
    next.segmentFlags = std::vector<bool>(segments, false);
    return next;
  });
  int listened = 0;
  core.addListener([&] { ++listened; });
  double level = 0.05;
  for (auto _ : state) {
    handlers.onAudioAmplitude(level);
    level = level < 0.5 ? level + 0.01 : 0.05;
  }
  benchmark::DoNotOptimize(listened);
}
BENCHMARK(BM_AmplitudeToPublishedState)->Arg(0)->Arg(5000);

}  // namespace
