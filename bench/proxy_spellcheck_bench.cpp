// spellcheck_sync against a loopback proxy: on a warm pooled plain
// connection (target: p99 under 1 ms), on a warm pooled TLS connection, and
// with a fresh TLS handshake for every request (target: the pooled p99
// under a tenth of the fresh one). The p99 and p50 are counters.
#include <chrono>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "bench/support/latency_samples.h"
#include "corvane/config/tls.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "corvane/tests/support/scripted_http_server.h"
#include "corvane/tests/support/test_certificates.h"

namespace {

using corvane::test::ScriptedHttpServer;
using corvane::test::ScriptedReply;
using corvane::test::ServedRequest;

ScriptedReply answer(const ServedRequest&) {
  ScriptedReply reply;
  reply.body = R"({"corrected_text": "the patient is stable", "corrections": []})";
  return reply;
}

void run_spellchecks(benchmark::State& state, bool tls, bool pooled) {
  const corvane::test::Issued ca = corvane::test::issue("Bench CA", nullptr, true);
  const corvane::test::Issued leaf = corvane::test::issue("proxy", &ca, false, "IP:127.0.0.1");
  std::optional<corvane::test::ServerTls> server_tls;
  if (tls) {
    server_tls = corvane::test::ServerTls{corvane::test::pem_of(leaf.cert.get()),
                                          corvane::test::key_pem_of(leaf.key.get())};
  }
  ScriptedHttpServer server(answer, server_tls);
  boost::asio::io_context io;
  corvane::VestrelClientOptions options;
  options.getenv = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  options.sync_http.tls_factory = [pem = corvane::test::pem_of(ca.cert.get())] {
    auto context = corvane::create_client_ssl_context();
    context->add_trusted_pem(pem);
    return context;
  };
  // No idle connection is young enough to reuse: every request connects.
  if (!pooled) options.sync_http.idle_expiry = std::chrono::milliseconds(0);
  corvane::VestrelLlmClient client(io, server.url(), base::Secret("bench"), options);
  client.spellcheck_sync("warm up", 5.0, std::nullopt);

  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(client.spellcheck_sync("the patient is stabel", 0.5, std::nullopt));
    samples_us.add_since(start);
  }
  samples_us.report(state);
}

void BM_SpellcheckSyncPooledLoopback(benchmark::State& state) { run_spellchecks(state, false, true); }
void BM_SpellcheckSyncPooledTls(benchmark::State& state) { run_spellchecks(state, true, true); }
void BM_SpellcheckSyncFreshTlsHandshake(benchmark::State& state) { run_spellchecks(state, true, false); }

BENCHMARK(BM_SpellcheckSyncPooledLoopback)->Iterations(3000);
BENCHMARK(BM_SpellcheckSyncPooledTls)->Iterations(3000);
BENCHMARK(BM_SpellcheckSyncFreshTlsHandshake)->Iterations(300);

}  // namespace
