// Document post-edit: the user prompt of a 2,000-character target with 40
// spans of each kind (provenance, protected, voice command; target: under
// 100 µs), and one whole post_edit through the engine's worker and proxy
// client to the development proxy's model stand-in on loopback (target:
// p99 under 10 ms; the p99 and p50 are counters).
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "bench/support/latency_samples.h"
#include "corvane/postedit/post_edit_factory.h"
#include "corvane/postedit/post_edit_prompt.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "devproxy/replay_proxy.h"

namespace {

using corvane::schemas::CommandSpan;
using corvane::schemas::DocumentPostEditRequest;
using corvane::schemas::ProtectedSpan;
using corvane::schemas::SpanMetadata;

// 2,000 characters of dictation with a non-ASCII word in every sentence, and
// 40 spans of each kind spread over it, some nested and some adjacent.
DocumentPostEditRequest large_request() {
  DocumentPostEditRequest request;
  const std::u32string sentence = U"The patient reports naus\u00e9a & \"mild\" pain <2/10> since Monday. ";
  while (request.target_text.size() < 2000) request.target_text += sentence;
  request.target_text.resize(2000);
  for (std::int64_t i = 0; i < 40; ++i) {
    const std::int64_t at = i * 50;
    request.span_metadata.push_back({at, 40, 1000 * i, i % 2 ? "dareduzivCommit" : "typed", i % 3 == 0});
    request.protected_spans.push_back({at + 5, at + 15, "name"});
    request.command_spans.push_back({at + 20, 10, 500, "new_paragraph", U"new paragraph"});
  }
  request.context_before = U"Assessment and plan. ";
  request.context_after = U" Follow up in two weeks.";
  request.anchor_offset = 2000;
  request.dispatch_id = "bench-dispatch";
  corvane::schemas::normalize(request);
  return request;
}

void BM_PostEditPromptLargeTarget(benchmark::State& state) {
  const DocumentPostEditRequest request = large_request();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::build_document_post_edit_user_prompt(request));
}
BENCHMARK(BM_PostEditPromptLargeTarget)->Unit(benchmark::kMicrosecond);

void BM_PostEditOverLoopbackStandIn(benchmark::State& state) {
  corvane::tools::ReplayProxyOptions proxy_options;
  proxy_options.script =
      std::make_shared<const corvane::tools::ReplayScript>(corvane::tools::parse_replay_script("stretch\n100 the\n"));
  proxy_options.http.misspellings = corvane::tools::parse_misspelling_table("recieve\treceive\n");
  corvane::tools::ReplayProxy proxy(std::move(proxy_options));

  boost::asio::io_context io;
  corvane::VestrelClientOptions client_options;
  client_options.getenv = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto client = std::make_shared<corvane::VestrelLlmClient>(io, proxy.http_url(), base::Secret("bench"), client_options);
  const std::unique_ptr<corvane::ProxyDocumentPostEditor> worker =
      corvane::create_post_edit_worker({.timeout_ms = 5000, .vestrel_client = client});

  corvane::PostEditArguments arguments;
  arguments.target_text = U"The patient will recieve the first dose of amoxicillin tomorrow morning.";
  arguments.anchor_offset = static_cast<std::int64_t>(arguments.target_text.size());
  arguments.dispatch_id = "bench";
  auto one = [&]() -> std::size_t {
    std::optional<std::size_t> edits;
    boost::asio::co_spawn(io, worker->post_edit(arguments), [&](std::exception_ptr error, corvane::PostEditResult r) {
      if (error || !r.ok) throw std::runtime_error("post-edit failed against the stand-in");
      edits = r.edits.size();
    });
    // The client's kept-alive connection may leave work on the loop.
    io.restart();
    while (!edits) io.run_one();
    return *edits;
  };
  one();  // connects

  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(one());
    samples_us.add_since(start);
  }
  samples_us.report(state);
  bool closed = false;
  boost::asio::co_spawn(io, client->close(), [&](std::exception_ptr) { closed = true; });
  io.restart();
  while (!closed) io.run_one();
}
BENCHMARK(BM_PostEditOverLoopbackStandIn)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
