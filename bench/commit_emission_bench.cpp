// A built commit handed to the engine's commit sink, to its `inject.commit`
// frame read by the loopback client over the real UI link: numbering, the
// dispatch record, the ordered emit, full post-processing with the list and
// caret ledgers and the turn stamps, the commit hold and the socket write.
// No pre-inject hop and no spellcheck client (the commit takes its
// "skipped" row). Each commit is timed on its own; the p99 is reported as a
// counter (target: under 2 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <boost/asio/post.hpp>

#include "base/utf.h"
#include "bench/engine_link_session.h"
#include "bench/support/latency_samples.h"
#include "corvane/session/engine_impl.h"

namespace {

corvane::InjectCommit built_commit(int n) {
  corvane::InjectCommit commit;
  commit.boundary_kind = corvane::BoundaryKind::SENTENCE_END;
  commit.final_text =
      U" the patient reports mild chest pain radiating to the left arm since " + base::utf8_to_u32(std::to_string(n)) +
      U" days and denies shortness of breath.";
  commit.char_count = static_cast<std::int64_t>(commit.final_text.size());
  commit.word_count = 20;
  commit.buffer_age_ms_at_dispatch = 300;
  return commit;
}

void BM_SinkToInjectCommitFrame(benchmark::State& state) {
  corvane::bench::LinkSession link;
  if (!link.start(state)) return;
  corvane::CommitSink& sink = *link.h.engine->impl().commit_sink;
  corvane::bench::LatencySamples samples_us;
  int n = 0;
  for (auto _ : state) {
    corvane::InjectCommit commit = built_commit(++n);
    const auto started = std::chrono::steady_clock::now();
    boost::asio::post(link.h.loop(), [&sink, commit = std::move(commit)]() mutable { sink.accept(std::move(commit)); });
    if (!link.next_commit(state)) return;
    samples_us.add_since(started);
  }
  samples_us.report(state);
}
BENCHMARK(BM_SinkToInjectCommitFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
