// A commit handed over on the loop until its frame reaches the emitter: no
// pre-inject hop, the spellcheck answered by the verdict that came with the
// final (one correction laid on, the final pass, the positions carried), the
// audit row, the turn for its number at the gate and the emit. Each commit is
// timed on its own; the p99 is reported as a counter (target: under 2 ms).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "bench/support/latency_samples.h"
#include "corvane/commands/registry.h"
#include "corvane/commit/commit_intake.h"
#include "corvane/commit/commit_spellcheck.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/spellcheck_audit.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoHop final : public corvane::PreInjectHop {
 public:
  bool commit_has_prose(std::u32string_view) const override { return true; }
  bool apply(corvane::InjectCommit&) override { return false; }
  void resolve_locally(corvane::InjectCommit&, std::string_view) override {}
};

class NoHttps final : public corvane::HttpsSpellcheck {
 public:
  corvane::HttpsSpellcheckAnswer spellcheck_sync(std::u32string_view text, double,
                                                 const std::vector<std::string>&) override {
    return {std::u32string(text), {}};
  }
  void track_spellcheck(std::string, double, std::vector<std::map<std::string, std::string>>, std::int64_t) override {}
};

// Notes when the frame reached it.
class StampingEmitter final : public corvane::CommitEmitter {
 public:
  boost::asio::awaitable<bool> emit(corvane::InjectCommit, std::int64_t) override {
    reached = Clock::now();
    co_return true;
  }
  std::optional<Clock::time_point> reached;
};

void BM_CommitToFrameWithTheFinalsVerdict(benchmark::State& state) {
  boost::asio::io_context loop;
  boost::asio::thread_pool workers(1);
  auto registry = std::make_shared<const corvane::commands::CommandRegistry>();
  corvane::RegexFormatter formatter;
  corvane::SpellcheckAuditCollector audit;
  corvane::MisspellingMemory memory;
  auto https = std::make_shared<NoHttps>();
  auto emitter = std::make_shared<StampingEmitter>();

  corvane::CommitSpellcheck::Setup setup;
  setup.https = [https]() -> std::shared_ptr<corvane::HttpsSpellcheck> { return https; };
  setup.registry = [registry] { return registry; };
  setup.audit = &audit;
  setup.worker = workers.get_executor();
  setup.loop = loop.get_executor();
  corvane::CommitSpellcheck spellcheck(std::move(setup));

  corvane::CommitPath::Setup path_setup;
  path_setup.spellcheck = &spellcheck;
  path_setup.hop = std::make_shared<NoHop>();
  path_setup.emitter = emitter;
  path_setup.results = corvane::spellcheck_result_context(nullptr, &formatter, &memory);
  path_setup.loop = &loop;
  path_setup.worker = workers.get_executor();
  corvane::CommitPath path(std::move(path_setup));
  auto session = path.start_session();

  corvane::ProxySpellcheck verdict;
  verdict.status = "ok";
  verdict.corrections = {{"hemorage", "hemorrhage", "symspell"}};
  const std::u32string text = U"Patient has a small hemorage, left lower lobe, stable since admission.";

  corvane::bench::LatencySamples micros;
  for (auto _ : state) {
    state.PauseTiming();
    corvane::InjectCommit commit;
    commit.session_id = "s_1";
    commit.final_text = text;
    commit.formatted = corvane::FormattedText{text, {27, 44, 68}, {}};
    commit.word_count = 11;
    commit.upstream_spellcheck = verdict;
    commit.emit_seq = session->ledger->next_seq();
    emitter->reached.reset();
    if (audit.entries().size() > 4096) audit.reset();
    state.ResumeTiming();

    const Clock::time_point start = Clock::now();
    boost::asio::post(loop, [&path, commit = std::move(commit)]() mutable { path.on_commit(std::move(commit)); });
    while (!emitter->reached) {
      loop.restart();
      loop.run_one();
    }
    micros.add(*emitter->reached - start);
  }
  // Let the finished tasks leave the in-flight set.
  loop.restart();
  loop.poll();
  micros.report(state);
  if (session->watchdog) session->watchdog->halt();
  loop.restart();
  loop.poll();
}
BENCHMARK(BM_CommitToFrameWithTheFinalsVerdict)->Unit(benchmark::kMicrosecond);

}  // namespace
