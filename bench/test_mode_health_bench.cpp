// GET /testcmd/health over loopback: one request on a kept-alive
// connection to the test-automation server, from the request's first byte
// to the reply's last (target: p99 under 2 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <string>

#include "app/core/time/detached_tasks.h"
#include "app/shell/test_mode/routes_dictation.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"

namespace {

// The event loop until `done` holds, at most `limit`.
template <class F>
bool spin(F&& done, int limitMs = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void BM_TestModeHealthOverLoopback(benchmark::State& state) {
  bench::application();
  app::DetachedTasks tasks;
  app::TestModeServer server(tasks, [](std::string_view) {});
  server.addRoute("GET /testcmd/health", [](const app::TestModeRequest&) -> QCoro::Task<app::TestModeReply> {
    base::Json body = base::Json::object();
    body["ok"] = true;
    co_return app::TestModeReply::json(std::move(body));
  });
  const std::uint16_t port = server.start(0, "bench-token");
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  if (!spin([&] { return client.state() == QAbstractSocket::ConnectedState; })) {
    state.SkipWithError("no connection");
    return;
  }
  const QByteArray request =
      "GET /testcmd/health HTTP/1.1\r\nHost: 127.0.0.1\r\nx-test-mode-token: bench-token\r\n\r\n";
  const QByteArray reply_end = "{\"ok\":true}";
  corvane::bench::LatencySamples samples;
  QByteArray received;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    client.write(request);
    received.clear();
    if (!spin([&] {
          received += client.readAll();
          return received.endsWith(reply_end);
        })) {
      state.SkipWithError("no reply");
      break;
    }
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}
BENCHMARK(BM_TestModeHealthOverLoopback)->UseManualTime();

}  // namespace
