// The EHR text targets' own work, app side: the blank search in a long
// field read (placeholder navigation in a remote-session or MEDITECH note)
// and one MEDITECH insertText through the in-session bridge over a channel
// that answers at once, so that only the datasource's and the bridge's
// calls, argument maps and reply reading are timed.
// Targets (p99): findPlaceholder in 16,384 characters with 200 blanks under
// 300 us; MEDITECH insertText under 1 ms.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/targets/meditech/meditech_text_datasource.h"
#include "app/targets/meditech/remote_meditech_bridge.h"
#include "app/targets/placeholder_search.h"
#include "bench/support/latency_samples.h"

namespace {

using corvane::bench::LatencySamples;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

app::Text noteWithBlanks(std::size_t length, int blanks) {
  app::Text note;
  const app::Text filler = U"Patient reports mild chest pain on exertion, no radiation. ";
  const std::size_t stride = length / static_cast<std::size_t>(blanks);
  for (int i = 0; i < blanks; ++i) {
    app::Text part = filler;
    while (part.size() + 12 < stride) part += filler;
    part.resize(stride - 12);
    note += part + (i % 2 == 0 ? U"{{finding}} " : U"[  value  ] ");
  }
  note.resize(length, U' ');
  return note;
}

void BM_FindPlaceholderInALongRead(benchmark::State& state) {
  const app::Text note = noteWithBlanks(16384, 200);
  const app::FocusedTextInfo info({.text = note, .caret = 8000, .selectionStart = 8000, .selectionEnd = 8000});
  const bool forward = state.range(0) != 0;
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    std::optional<app::PlaceholderMatch> match = app::findPlaceholder(info, forward);
    benchmark::DoNotOptimize(match);
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_FindPlaceholderInALongRead)->Arg(1)->Arg(0);

// A channel that answers every speech call at once from a fixed field.
struct ImmediateChannel {
  static QCoro::Task<std::optional<MethodResult>> answer(std::string method, ChannelValue) {
    if (method == "meditechGetCurrentControl") co_return MethodResult::success(ChannelValue("ctl-1"));
    if (method == "meditechGetRange") {
      co_return MethodResult::success(
          ChannelValue(ChannelMap{{"point", ChannelValue(std::int64_t{120})}, {"extent", ChannelValue(std::int64_t{0})}}));
    }
    co_return MethodResult::success(ChannelValue(true));
  }
};

QCoro::Task<> into(QCoro::Task<bool> task, bool* out) { *out = co_await std::move(task); }

void BM_MeditechInsertTextOnAnImmediateChannel(benchmark::State& state) {
  app::meditech::RemoteMeditechBridge bridge(&ImmediateChannel::answer);
  const std::unique_ptr<app::FieldNavigationBridge> navigation = bridge.fieldNavigationBridge();
  app::DetachedTasks tasks;
  app::MeditechTextDatasource datasource(bridge, *navigation, nullptr, tasks);
  const app::Text words = U"blood pressure one twenty over eighty";
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    bool written = false;
    // Every call answers at once, so the task has ended when it returns.
    auto running = into(datasource.insertText(words), &written);
    samples.add_since(start);
    if (!written) state.SkipWithError("the write was refused");
  }
  samples.report(state);
}
BENCHMARK(BM_MeditechInsertTextOnAnImmediateChannel);

}  // namespace
