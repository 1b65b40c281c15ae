// A built commit handed to the engine's commit sink, to its `inject.commit`
// frame read by the loopback client over the real UI link: numbering, the
// dispatch record, the ordered emit, full post-processing with the list and
// caret ledgers and the turn stamps, the commit hold and the socket write.
// No pre-inject hop and no spellcheck client (the commit takes its
// "skipped" row). Each commit is timed on its own; the p99 is reported as a
// counter (target: under 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/utf.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/support/engine_harness.h"

namespace {

using corvane::test::command;
using corvane::test::read_until;
using corvane::test::send_json;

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
  base::log::set_threshold(base::log::Level::warning);
  corvane::test::EngineHarness h;
  if (!h.start()) {
    state.SkipWithError("engine did not start");
    return;
  }
  corvane::test::WsTestClient& client = h.connect();
  send_json(client, command("session.start", "r1", base::Json{{"start_attempt_id", "a-r1"}}));
  if (!read_until(client, "session.start.response", std::string("r1")).back().is_object()) {
    state.SkipWithError("session did not start");
    return;
  }
  corvane::CommitSink& sink = *h.engine->impl().commit_sink;
  std::vector<double> samples_us;
  int n = 0;
  for (auto _ : state) {
    corvane::InjectCommit commit = built_commit(++n);
    const auto started = std::chrono::steady_clock::now();
    boost::asio::post(h.loop(), [&sink, commit = std::move(commit)]() mutable { sink.accept(std::move(commit)); });
    bool seen = false;
    while (!seen) {
      const std::optional<base::Json> frame = client.read_json(std::chrono::seconds(5));
      if (!frame) {
        state.SkipWithError("no inject.commit frame");
        return;
      }
      seen = frame->value("type", "") == "inject.commit";
    }
    samples_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(samples_us.begin(), samples_us.end());
  if (!samples_us.empty()) {
    state.counters["p99_us"] = samples_us[std::min(samples_us.size() - 1, samples_us.size() * 99 / 100)];
    state.counters["p50_us"] = samples_us[samples_us.size() / 2];
  }
  base::log::set_threshold(base::log::Level::info);
}
BENCHMARK(BM_SinkToInjectCommitFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
