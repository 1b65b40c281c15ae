// The module's engine link: an inject.commit frame to the record its
// listeners get, a large frame read (one object of many members), a
// devices.list round trip to a loopback fake engine, and one line of the
// engine's output through the line handler.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/engine_link/engine_process.h"
#include "app/engine_link/link_frame_reader.h"
#include "app/tests/engine_link/fakes/fake_engine_process.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "base/json.h"
#include "bench/support/latency_samples.h"

namespace {

// The runs start and stop the engine cleanly; a crash report, should one be
// made, is refused rather than sent anywhere.
class RefusingCrashSender final : public app::EngineCrashReportSender {
 public:
  QCoro::Task<app::Outcome<app::Unit>> send(const app::EngineCrashReport&) override {
    co_return app::makeFailure<app::EngineProcessFailure>("Engine crash report failed: not sent from a benchmark");
  }
};

using namespace std::chrono_literals;

// The event loop the link runs on.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "engine_link_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

class DiscardingSink : public app::LogSink {
 public:
  void publish(const app::LogRecord& record) override { bytes += record.message.size(); }
  std::size_t bytes = 0;
};

struct Logging {
  Logging() : facility([] { return std::chrono::system_clock::now(); }), service(facility) {
    facility.attach(sink);
  }
  std::shared_ptr<DiscardingSink> sink = std::make_shared<DiscardingSink>();
  app::LogFacility facility;
  app::LoggingService service;
};

void BM_InjectCommitFrameToPublishedRecord(benchmark::State& state) {
  application();
  Logging logging;
  app::test::FakeEngineClock clock;
  app::test::FakeSocketFactory sockets;
  app::CorvaneClient client(clock, sockets, logging.service);
  auto connecting = client.connect();
  app::test::openSocket(sockets.last());
  std::int64_t received = 0;
  client.commits.listen([&](const app::InjectCommitEvent& commit) { received += commit->charCount; });
  const std::string frame =
      R"({"v":1,"event_id":41,"ts_ms":1700000000000,"session_id":"s-1","type":"inject.commit","payload":{)"
      R"("commit_id":"c-41","boundary_kind":"pause","text":"The patient reports mild chest pain since Tuesday.",)"
      R"("char_count":50,"word_count":8,"prefix_action":"keep_space","corrections":[],"phonetic_corrections":[],)"
      R"("command_positions":[49],"delete_preceding_count":0,"session_id":"s-1","emit_seq":41,"turn_order":7,)"
      R"("t_emit_ms":1700000000000,"last_speech_frame_ts_ms":1699999999900,"buffer_age_ms_at_dispatch":12,)"
      R"("last_token_ts_ms":1699999999950}})";
  for (auto _ : state) {
    client.handleText(frame);
    QCoreApplication::sendPostedEvents();
  }
  if (received != 50 * static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a commit was lost");
}
BENCHMARK(BM_InjectCommitFrameToPublishedRecord);

// One object of `range(0)` members (80,000 make a frame of about 0.9 MB),
// its last key a repeat of the first: the time per member stays flat as
// the object grows.
void BM_LargeObjectFrameRead(benchmark::State& state) {
  const auto members = static_cast<std::size_t>(state.range(0));
  std::string frame = "{";
  for (std::size_t i = 0; i < members; ++i) frame += "\"key_" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  frame += R"("key_0":-1})";
  app::LinkFrameReader reader;
  for (auto _ : state) {
    base::JsonParseError error;
    base::Json value = reader.read(frame, error);
    if (value.size() != members) state.SkipWithError("the frame was misread");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (members + 1)));
}
BENCHMARK(BM_LargeObjectFrameRead)->Arg(1000)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A loopback engine that answers every devices.list with two devices.
class FakeEngine {
 public:
  FakeEngine() : server_("bench", QWebSocketServer::NonSecureMode) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
      QWebSocket* socket = server_.nextPendingConnection();
      QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
        const base::Json request = base::Json::parse(text.toStdString());
        if (request.value("type", "") != "devices.list") return;
        base::Json reply = {{"type", "devices.list.response"},
                            {"request_id", request["request_id"]},
                            {"success", true},
                            {"devices", base::Json::array({{{"index", 0}, {"name", "Built-in"}, {"is_default", true}},
                                                           {{"index", 3}, {"name", "Headset"}}})}};
        socket->sendTextMessage(QString::fromStdString(reply.dump()));
      });
    });
  }
  int port() const { return server_.serverPort(); }

 private:
  QWebSocketServer server_;
};

void BM_DevicesListToALoopbackEngine(benchmark::State& state) {
  application();
  Logging logging;
  FakeEngine engine;
  app::QtEngineClock clock;
  app::QtLinkSocketFactory sockets;
  app::CorvaneClient client(clock, sockets, logging.service);
  client.onEngineProcessState(app::EngineProcessState({.status = app::EngineProcessStatus::starting,
                                                       .restartCount = 0,
                                                       .pid = std::nullopt,
                                                       .errorMessage = std::nullopt,
                                                       .wsPort = engine.port()}));
  bool connected = false;
  auto connecting = client.connect();
  connecting.then([&](app::Outcome<app::Unit> result) { connected = result.ok(); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!connected && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents();
  if (!connected) {
    state.SkipWithError("the fake engine did not accept the link");
    return;
  }
  corvane::bench::LatencySamples micros;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    bool answered = false;
    auto listing = client.listDevices();
    listing.then([&](app::Outcome<std::vector<app::EngineAudioDevice>> result) { answered = result.ok(); });
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    micros.add_since(began);
  }
  micros.report(state);
}
BENCHMARK(BM_DevicesListToALoopbackEngine)->Unit(benchmark::kMicrosecond);

void BM_EngineOutputLine(benchmark::State& state) {
  application();
  Logging logging;
  app::test::FakeEngineClock clock;
  app::test::FakeSocketFactory sockets;
  app::test::FakeEngineLauncher launcher;
  app::test::FakeKiller killer;
  app::EnginePortProbe probe(clock, sockets, {}, {});
  app::test::FakeShutdownSender sender(clock, sockets, {});
  RefusingCrashSender reports;
  const auto journalFile = std::filesystem::temp_directory_path() / "engine_link_bench" / "engine_lifecycle.json";
  app::EngineLifecycleJournal journal(journalFile, "0.6.82", [] { return app::TimePoint::local(0); });
  app::EngineCrashBookkeeper bookkeeper(journal, reports, logging.service, "0.6.82",
                                        [] { return app::TimePoint::local(0); });
  app::EngineProcessOptions options;
  options.paths.installedExecutable = "/bin/sh";
  options.pickPort = [] { return std::variant<int, std::string>(40999); };
  options.inheritedEnvironment = [] { return app::EnvironmentEntries{}; };
  app::EngineProcess process({clock, launcher, probe, sender, killer, bookkeeper, logging.service}, options);
  auto starting = process.start();
  clock.advance(1000ms);
  if (launcher.children.empty()) {
    state.SkipWithError("no engine was spawned");
    return;
  }
  const std::string line = "10:42:17.305 [WARNING] corvane.stt: upstream slow to answer (attempt 2)\n";
  for (auto _ : state) {
    launcher.children[0]->output(line, true);
  }
  benchmark::DoNotOptimize(logging.sink->bytes);
  process.dispose();
  std::filesystem::remove_all(journalFile.parent_path());
}
BENCHMARK(BM_EngineOutputLine);

}  // namespace
