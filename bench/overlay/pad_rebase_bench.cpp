// The pad's round trip on a long pad. A rebased overlay edit: a letter
// typed on the pushed text while dictation wrote at the start of a
// 20,000-character pad of one repeated sentence, re-applied by the pad
// buffer (target p99 < 2 ms). A pushed update applied to the overlay's pad
// editor model: the new 20,000-character text put into a plain editor
// surface (target p99 < 4 ms; the TextArea's own layout is not included).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "app/core/logging/logging_service.h"
#include "app/overlay/pad/pad_editor_model.h"
#include "app/overlay/view/overlay_control_handler.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "bench/support/latency_samples.h"

namespace {

// Whole sentences are added until the size reaches 20,000: the 17-character sentence goes in 1,177
// times, which gives 20,009 characters. All are ASCII, so the UTF-8 form used further down has as
// many bytes as characters.
app::Text repetitivePad() {
  app::Text pad;
  while (pad.size() < 20000) pad += U"no change noted. ";
  return pad;
}

void BM_PadRebasedEdit(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::BufferTextDatasource buffer({.ehrTarget = {}, .clipboard = {}, .logging = logging});
  const app::Text pad = repetitivePad();
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    // Applying the edit changes the buffer, so each pass loads the pad and writes the dictated
    // words again, outside the timed part.
    state.PauseTiming();
    buffer.loadText(pad);
    buffer.select(0, 0);
    buffer.replaceSelectedText(U"Plan: ");
    // The edit is made on the pad without the dictated text. Its X goes in at 10,000 and its caret
    // stands behind it at 10,001; in the buffer, the six characters of "Plan: " have moved that
    // same place to 10,006.
    app::Text edit = pad;
    edit.insert(10000, U"X");
    // Read after the dictation is written, so it lies two below the revision the buffer has when
    // the edit arrives.
    const std::int64_t stale = buffer.revision() - 2;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    buffer.applyPadEdit(edit, 10001, 10001, stale, pad);
    samples.add_since(start);
    benchmark::DoNotOptimize(buffer.text().size());
  }
  samples.report(state);
}
BENCHMARK(BM_PadRebasedEdit)->Unit(benchmark::kMillisecond)->Iterations(300);

class PlainSurface final : public app::PadEditorSurface {
 public:
  app::PadEditorModel* model = nullptr;
  QString value;
  int start = 0;
  int end = 0;
  QString text() const override { return value; }
  int selectionStart() const override { return start; }
  int selectionEnd() const override { return end; }
  // The model hears of the change before this call returns. Text and selection are stored first,
  // so that editorChanged finds the new values if it reads them back. The model pointer must be
  // set before the first call.
  void setValue(const QString& text, int from, int to) override {
    value = text;
    start = from;
    end = to;
    model->editorChanged();
  }
  bool hasFocus() const override { return false; }
  void takeFocus() override {}
  void giveUpFocus() override {}
};

void BM_PadPushedUpdateIntoTheEditor(benchmark::State& state) {
  app::test::FakeScheduler clock;
  app::OverlayStateService overlayState(clock, [&clock] { return clock.now(); });
  app::OverlayControlHandler handler(overlayState, {});
  PlainSurface surface;
  app::PadEditorModel model({.state = overlayState, .scheduler = clock, .writeClipboard = {}, .readClipboard = {},
                             .log = {}});
  surface.model = &model;
  overlayState.listen([&model] { model.stateChanged(); });
  model.attach(&surface);
  handler.handle({"setFlowState", uiruntime::ChannelMap{{"flowState", "recording"}, {"headerLabel", "Scratchpad"},
                                                        {"noFieldNoticeSeen", true}, {"resizeHintSeen", true}}});
  const std::string pad = app::toUtf8(repetitivePad());
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::millis);
  std::int64_t revision = 0;
  for (auto _ : state) {
    ++revision;
    // The revision number at the end makes each pushed text differ from the last. The caret goes
    // behind it: at revision 1 both selection offsets are 20,010.
    const std::string text = pad + std::to_string(revision);
    const auto length = static_cast<std::int64_t>(text.size());
    // Building the channel map falls inside the measured time; joining the pad and the number does
    // not.
    const auto start = std::chrono::steady_clock::now();
    handler.handle({"updateTranscript", uiruntime::ChannelMap{{"text", text},
                                                              {"selectionStart", length},
                                                              {"selectionEnd", length},
                                                              {"bufferRevision", revision}}});
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_PadPushedUpdateIntoTheEditor)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
