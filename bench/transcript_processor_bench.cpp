// The transcript processor's chunk processing as the injection side awaits
// it: one chunk fitted to the text before the caret of a session that has
// written a note of about 2,000 characters (the context read in front of it
// has 600 of them), over a cycle of chunks that reach the seam, spacing,
// numeric, conjunction, list-marker, selection and bracket rules. Each
// processing is timed on its own (p50, p99). The second benchmark fits a
// chunk and a text before it of n characters each, shaped as long runs of
// spaces, digits and line breaks, to show the cost grows with n, not n².
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/logging/logging_service.h"
#include "app/injection/transcript/transcript_processor.h"
#include "bench/support/latency_samples.h"

namespace {

using app::ProcessedTranscript;
using app::Text;
using app::TextContext;
using corvane::bench::LatencySamples;

struct ChunkInput {
  Text chunk;
  TextContext context;
};

TextContext fieldBefore(const Text& note, const Text& tail, bool selection = false, Text after = {}) {
  Text before = note.substr(note.size() - 600) + tail;
  const auto caret = static_cast<std::int64_t>(2000 + tail.size());
  return TextContext({.textBeforeCursor = std::move(before),
                      .textAfterCursor = std::move(after),
                      .caretPosition = caret,
                      .hasSelection = selection,
                      .readSucceeded = true});
}

Text sessionNote() {
  const Text sentence = U"Patient reports mild shortness of breath on exertion, denies chest pain. ";
  Text note;
  while (note.size() < 2000) note += sentence;
  note.resize(2000);
  return note;
}

// How the orchestrator takes the result: by awaiting the task.
QCoro::Task<> awaitChunk(app::TranscriptProcessor& processor, const ChunkInput& input, ProcessedTranscript& out) {
  out = co_await processor.processChunk(input.chunk, input.context, false);
}

void BM_ProcessChunk(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::TranscriptProcessor processor(logging);
  const Text note = sessionNote();
  processor.trackExternalInjection(note);
  const std::vector<ChunkInput> inputs = {
      {U"and improving with rest.", fieldBefore(note, U"Stable.")},
      {U". Next, review the labs", fieldBefore(note, U"Reviewed.")},
      {U"5 degrees this morning", fieldBefore(note, U"Temp 37.")},
      {U"30 tomorrow", fieldBefore(note, U"Follow up at 10:")},
      {U" continue lisinopril 10 mg daily", fieldBefore(note, U"Plan:\n- ")},
      {U"THE PATIENT", fieldBefore(note, U"Seen by ", true, U" today.")},
      {U"pT2N0 disease (see above.) and / or recurrence", fieldBefore(note, U"Pathology reviewed.")},
      {U"Severe , worse  at night;see notes", fieldBefore(note, U"Pain is")},
  };
  LatencySamples samples;
  ProcessedTranscript result;
  std::size_t next = 0;
  for (auto _ : state) {
    const ChunkInput& input = inputs[next];
    next = (next + 1) % inputs.size();
    const auto start = LatencySamples::Clock::now();
    awaitChunk(processor, input, result);
    samples.add_since(start);
    benchmark::DoNotOptimize(result);
  }
  samples.report(state);
}
BENCHMARK(BM_ProcessChunk);

void BM_ProcessLongChunk(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::TranscriptProcessor processor(logging);
  // Runs that end just before the text's end, where a search that starts
  // at every character of a run would rescan the rest of it.
  Text before = U"Temp " + Text(n / 3, U'1') + Text(n / 3, U' ') + Text(n / 3, U'\n') + U"x";
  Text chunk = U"5 " + Text(n / 2, U' ') + U"x" + Text(n / 2, U'\t') + U"y";
  const TextContext context({.textBeforeCursor = std::move(before),
                             .caretPosition = static_cast<std::int64_t>(n),
                             .readSucceeded = true});
  LatencySamples samples(corvane::bench::LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    ProcessedTranscript result = processor.processCommitChunk(chunk, context, false);
    samples.add_since(start);
    benchmark::DoNotOptimize(result);
  }
  samples.report(state);
}
BENCHMARK(BM_ProcessLongChunk)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
