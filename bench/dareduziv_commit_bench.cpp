// An "inject.commit" frame on the engine link to its "inject.ack" written:
// the controller's commit path (intake, queue, routing, emit order, the
// typing through an orchestrator that only appends, the latency record,
// the acknowledgement) with the engine link's client over an in-process
// socket. One session of 5,000 commits: the p50 and p99 per commit, and the
// cost of the commits around the 10th and around the 5,000th (their
// medians), both to the acknowledgement and to the end of the commit's job
// (the transcript update after the acknowledgement included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/dictation/controller_session_end.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "bench/support/quiet_session.h"
#include "bench/bench_qt_application.h"
#include "bench/engine_link_session.h"

namespace {

using bench::QuietLogger;
using bench::lastFrameIs;

// Types by appending to its own text; never fails.
class AppendingOrchestrator final : public app::InjectionOrchestration {
 public:
  QCoro::Task<app::InjectionResult> processAndInject(app::Text text, app::Text boundaryKind, app::Text commitId,
                                                     app::List<app::Macro> macros,
                                                     std::optional<app::SessionTurn> turn,
                                                     app::List<std::int64_t> commandPositions) override {
    field_ += U' ';
    field_ += text;
    app::InjectionResultFields result;
    result.success = true;
    result.injectedText = std::move(text);
    (void)boundaryKind;
    (void)commitId;
    (void)macros;
    (void)turn;
    (void)commandPositions;
    co_return app::InjectionResult(std::move(result));
  }
  bool dropLateCommitForReconciledTurn(const app::SessionTurn&, const app::Text&) override { return false; }
  QCoro::Task<app::Outcome<std::int64_t>> finalizeTurnReplace(app::List<app::Macro>, app::Text, app::SessionTurn,
                                                              bool) override {
    return unchanged();
  }
  void sealTurn(const app::SessionTurn&) override {}
  app::TranscriptEditLog& transcriptEditLog() override { return log_; }

 private:
  static QCoro::Task<app::Outcome<std::int64_t>> unchanged() { co_return std::int64_t{0}; }
  app::Text field_;
  app::TranscriptEditLog log_;
};

double medianAround(const std::vector<double>& samples, std::size_t index) {
  std::vector<double> near(samples.begin() + static_cast<std::ptrdiff_t>(index - 5),
                           samples.begin() + static_cast<std::ptrdiff_t>(index + 5));
  std::sort(near.begin(), near.end());
  return near[near.size() / 2];
}

void BM_CommitFrameToAck(benchmark::State& state) {
  bench::application();
  app::test::ScriptedControllerRig rig;
  QuietLogger logger;
  app::ControllerSessionEnd end;
  app::DareduzivControllerDeps deps = rig.deps(logger, end);
  deps.orchestrator = std::make_shared<AppendingOrchestrator>();
  app::DareduzivSessionController controller(std::move(deps));
  end.bind(controller);
  auto connecting = rig.client.connect();
  app::test::openSocket(rig.sockets.last());
  QCoreApplication::processEvents();
  app::test::FakeSocketState& socket = rig.sockets.last();
  auto starting = controller.start({.trigger = "hotkey"});
  for (int i = 0; i < 100 && !lastFrameIs(socket, "session.start"); ++i) QCoreApplication::processEvents();
  const std::string id = base::Json::parse(socket.sent.back())["request_id"].get<std::string>();
  app::test::receive(socket, R"({"type":"session.start.response","request_id":")" + id +
                                 R"(","success":true,"session_id":"s1","opened_device":{"device_id":"7",)"
                                 R"("device_name":"USB Headset","windows_endpoint_id":"{usb}"}})");
  for (int i = 0; i < 100 && controller.state().status != app::DareduzivStatus::active; ++i) {
    QCoreApplication::processEvents();
  }
  if (controller.state().status != app::DareduzivStatus::active) {
    state.SkipWithError("the session did not start");
    return;
  }
  std::vector<double> toAck;
  std::vector<double> toJobEnd;
  std::int64_t seq = 0;
  for (auto _ : state) {
    ++seq;
    const std::string frame = R"({"type":"inject.commit","payload":{"commit_id":"c)" + std::to_string(seq) +
                              R"(","text":"The patient reports a mild cough today.","session_id":"s1",)"
                              R"("boundary_kind":"sentence_end","emit_seq":)" +
                              std::to_string(seq) + "}}";
    socket.sent.clear();
    const auto received = std::chrono::steady_clock::now();
    app::test::receive(socket, frame);
    while (!lastFrameIs(socket, "inject.ack")) QCoreApplication::processEvents();
    const auto acked = std::chrono::steady_clock::now();
    while (controller.queue().pendingJobs() > 0) QCoreApplication::processEvents();
    const auto ended = std::chrono::steady_clock::now();
    state.PauseTiming();
    toAck.push_back(std::chrono::duration<double, std::micro>(acked - received).count());
    toJobEnd.push_back(std::chrono::duration<double, std::micro>(ended - received).count());
    rig.linkLogs.records().clear();
    state.ResumeTiming();
  }
  if (toAck.size() >= 5000) {
    state.counters["ack_10th_us"] = medianAround(toAck, 10);
    state.counters["ack_5000th_us"] = medianAround(toAck, 4990);
    state.counters["job_10th_us"] = medianAround(toJobEnd, 10);
    state.counters["job_5000th_us"] = medianAround(toJobEnd, 4990);
  }
  corvane::bench::report_percentiles(state, std::move(toAck));
}
BENCHMARK(BM_CommitFrameToAck)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
