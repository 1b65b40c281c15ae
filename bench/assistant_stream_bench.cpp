// The assistant's streamed reply: the chunk handler's time per 1 KiB read
// of a 200 KB reply of framed text chunks (with a tool step and the saved
// messages among them), the reads cut wherever 1 KiB falls, inside a
// character or a block. Target: p99 under 100 µs.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/account/assistant/assistant_stream_parser.h"
#include "bench/support/latency_samples.h"

namespace {

std::string replyStream(std::size_t bytes) {
  std::string stream;
  std::size_t i = 0;
  while (stream.size() < bytes) {
    if (i % 97 == 50) {
      stream += R"(data: {"type":"tool_status","chunk":{"tool":"guidelines","status":"LOADING"}})" "\n\n";
    }
    stream += "id: " + std::to_string(i) + "\nevent: copilot-chunk\ndata: " +
              R"({"type":"text","chunk":{"text":"The patient’s dose is 5 mg — twice daily, \"as needed\" )" +
              std::to_string(i) + "\"}}\n\n";
    ++i;
  }
  stream += R"(data: {"type":"messages_saved","messages":[{"id":1,"role":"user"},{"id":2,"role":"assistant"}]})"
            "\n\ndata: [DONE]\n\n";
  return stream;
}

void BM_AssistantStreamChunkHandler(benchmark::State& state) {
  const std::string stream = replyStream(200 * 1000);
  constexpr std::size_t kRead = 1024;
  app::AssistantStreamParser parser;
  corvane::bench::LatencySamples samples;
  std::size_t at = 0;
  std::size_t events = 0;
  // Every text block must be a chunk the handler reads as one: a block it
  // cannot parse comes out as its raw JSON and would measure the failure
  // path instead.
  {
    app::AssistantStreamParser check;
    for (std::size_t from = 0; from < stream.size(); from += kRead) {
      for (const app::SSEEvent& event : check.feed(std::string_view(stream).substr(from, kRead)).events) {
        if (event->event == app::Text(U"copilot-chunk") && event->data.starts_with(U"{")) {
          state.SkipWithError("a text block was not read as a chunk");
          return;
        }
      }
    }
  }
  for (auto _ : state) {
    const std::string_view read = std::string_view(stream).substr(at, kRead);
    const auto start = corvane::bench::LatencySamples::Clock::now();
    app::StreamRead got = parser.feed(read);
    samples.add_since(start);
    events += got.events.size();
    benchmark::DoNotOptimize(got);
    at += kRead;
    if (at >= stream.size()) {
      if (got.fault) state.SkipWithError("the reply failed");
      at = 0;
      parser.reset();
    }
  }
  state.counters["events"] = static_cast<double>(events);
  samples.report(state);
}
BENCHMARK(BM_AssistantStreamChunkHandler)->Unit(benchmark::kMicrosecond);

}  // namespace
