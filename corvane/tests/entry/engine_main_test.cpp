#include "corvane/entry/engine_main.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <spdlog/sinks/base_sink.h>

#include "base/failure.h"
#include "base/log.h"
#include "base/log_sinks.h"
#include "base/task_group.h"
#include "corvane/entry/parent_watchdog.h"
#include "corvane/session/engine_lifecycle.h"
#include "corvane/tests/support/engine_harness.h"
#include "corvane/tests/support/loopback_http_server.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/support/ws_test_client.h"
#include "platform/env/environment.h"
#include "platform/tests/fakes/fake_process_watch.h"
#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using base::Json;
using platform::testing::TempDir;
using tests::Environment;
using tests::ProcessResult;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kToken = "tok-never-shown-51c2";
constexpr auto kRunBound = 60s;  // generous: the sanitizer build on a loaded machine
const std::string kRule(60, '=');

using platform::env::ScopedEnv;

// ---- Exit codes, settings and banner ------------------------------------

TEST(ProcessExitCode, FollowsHowTheRunEnded) {
  struct Case {
    std::exception_ptr error;
    int code;
  };
  const std::array cases{
      Case{nullptr, 0},
      Case{std::make_exception_ptr(ConsoleInterrupt()), 0},
      Case{std::make_exception_ptr(ExitRequest()), 0},
      Case{std::make_exception_ptr(ExitRequest(std::int64_t{3})), 3},
      Case{std::make_exception_ptr(ExitRequest(std::int64_t{0})), 0},
      Case{std::make_exception_ptr(ExitRequest(true)), 1},
      Case{std::make_exception_ptr(ExitRequest(false)), 1},
      Case{std::make_exception_ptr(ExitRequest(std::string("bye"))), 1},
      Case{std::make_exception_ptr(std::runtime_error("boom")), 1},
      Case{std::make_exception_ptr(42), 1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(process_exit_code(cases[i].error), cases[i].code) << i;
}

TEST(LaunchConfig, ReadsTheVariablesWithTheirDefaults) {
  struct Case {
    std::optional<std::string> soft, hard, record, mode;
    double soft_ms, hard_ms;
    bool records;
    SttMode stt_mode;
  };
  const std::array cases{
      Case{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 400.0, 665.0, false, SttMode::ASSEMBLY},
      Case{"250", " 700.5 ", " Yes ", "mistral", 250.0, 700.5, true, SttMode::MISTRAL},
      Case{"abc", "", "on", " ", 400.0, 665.0, false, SttMode::ASSEMBLY},
      Case{"1e3", "-5", "1", "assembly_sync", 1000.0, -5.0, true, SttMode::ASSEMBLY_SYNC},
      Case{"1_000", "12ms", "TRUE", "whisper", 1000.0, 665.0, true, SttMode::ASSEMBLY},
  };
  for (const auto& c : cases) {
    ScopedEnv env{{"VAD_SOFT_PAUSE_MS", c.soft},
                  {"VAD_HARD_PAUSE_MS", c.hard},
                  {"RECORD_SESSIONS", c.record},
                  {"STT_MODE", c.mode},
                  {"VESTREL_STT_WS_URL", "ws://127.0.0.1:9/"},
                  {"VESTREL_API_URL", std::nullopt},
                  {"VESTREL_AUTH_TOKEN", kToken}};
    const LaunchConfig config = read_launch_config();
    EXPECT_EQ(config.vad_soft_pause_ms, c.soft_ms) << c.soft.value_or("<unset>");
    EXPECT_EQ(config.vad_hard_pause_ms, c.hard_ms) << c.hard.value_or("<unset>");
    EXPECT_EQ(config.record_sessions, c.records) << c.record.value_or("<unset>");
    EXPECT_EQ(config.stt_mode, c.stt_mode) << c.mode.value_or("<unset>");
    EXPECT_EQ(config.vestrel_ws_url, "ws://127.0.0.1:9/");
    EXPECT_EQ(config.vestrel_api_url, "");
    EXPECT_EQ(config.vestrel_auth_token.reveal(), kToken);
  }
}

TEST(WsPort, BlankGivesTheDefaultAndOnlyWholeNumbersAreAccepted) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::int64_t> port;  // none: a failure
  };
  const std::array cases{
      Case{std::nullopt, 8765},
      Case{"", 8765},
      Case{"   ", 8765},
      Case{" 9001 ", 9001},
      Case{"0", 0},
      Case{"1_000", 1000},
      Case{"abc", std::nullopt},
      Case{"12.5", std::nullopt},
      Case{"0x50", std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env{{"WS_PORT", c.value}};
    if (c.port) {
      EXPECT_EQ(read_ws_port(), *c.port) << c.value.value_or("<unset>");
    } else {
      EXPECT_THROW(read_ws_port(), std::invalid_argument) << *c.value;
    }
  }
}

// The pipeline line is the banner's own, whatever the recognition mode.
TEST(Banner, ThePipelineLineIsTheSameForEveryMode) {
  for (const SttMode mode : {SttMode::ASSEMBLY, SttMode::MISTRAL, SttMode::ASSEMBLY_SYNC}) {
    LaunchConfig config;
    config.vestrel_ws_url = "ws://127.0.0.1:9/stt";
    config.stt_mode = mode;
    EXPECT_EQ(banner_lines(config, 0).at(2),
              "  Mistral RT STT \u2192 Silero VAD \u2192 Personal terms \u2192 Regex \u2192 Direct Inject")
        << wire_value(mode);
  }
}

// An API URL the engine refuses (its token would travel in the clear) gets
// no proxy client, so the banner names none.
TEST(Banner, NamesNoLanguageModelProxyForARefusedUrl) {
  LaunchConfig config;
  config.vestrel_ws_url = "ws://127.0.0.1:9/stt";
  config.vestrel_api_url = "http://records.example.org/v1";
  for (const std::string& line : banner_lines(config, 0)) EXPECT_FALSE(line.starts_with("  LLM:")) << line;
}

TEST(Banner, ListsTheConfigurationWithOptionalLines) {
  LaunchConfig config;
  config.vestrel_ws_url = "ws://127.0.0.1:9/stt";
  config.vestrel_auth_token = base::Secret(kToken);
  config.stt_mode = SttMode::MISTRAL;
  const std::vector<std::string> plain{
      kRule,
      "  Tarvik Corvane",
      "  Mistral RT STT \u2192 Silero VAD \u2192 Personal terms \u2192 Regex \u2192 Direct Inject",
      "  WebSocket: ws://localhost:0",
      "  STT: proxy via ws://127.0.0.1:9/stt",
      kRule,
  };
  EXPECT_EQ(banner_lines(config, 0), plain);

  config.vestrel_api_url = "https://api.invalid/v1";
  config.record_sessions = true;
  std::vector<std::string> full = plain;
  full[3] = "  WebSocket: ws://localhost:8765";
  full.insert(full.end() - 1, {"  LLM: proxy via https://api.invalid/v1", "  Recording: ON (signed-URL upload)"});
  EXPECT_EQ(banner_lines(config, 8765), full);
  for (const auto& line : banner_lines(config, 8765)) EXPECT_EQ(line.find(kToken), std::string::npos);
}

// ---- build_engine -------------------------------------------------------

TEST(BuildEngine, AppliesOverridesOnlyForTheBuild) {
  ScopedEnv env{
      {"RECORD_SESSIONS", std::nullopt}, {"VESTREL_STT_WS_URL", "ws://127.0.0.1:9/"}, {"VAD_SOFT_PAUSE_MS", "300"}};
  const std::map<std::string, std::string> overrides{{"RECORD_SESSIONS", "1"}, {"VAD_SOFT_PAUSE_MS", "500"}};
  Corvane engine = build_engine(0, &overrides);
  EXPECT_TRUE(engine.settings().record_sessions);
  EXPECT_EQ(engine.settings().vad_soft_pause_ms, 500.0);
  EXPECT_EQ(engine.settings().ws_port, 0);
  EXPECT_EQ(engine.settings().ws_host, "localhost");
  EXPECT_FALSE(engine.started());
  EXPECT_EQ(platform::env::get("RECORD_SESSIONS"), std::nullopt);
  EXPECT_EQ(platform::env::get("VAD_SOFT_PAUSE_MS"), "300");
  EXPECT_EQ(platform::env::get("VESTREL_STT_WS_URL"), "ws://127.0.0.1:9/");
}

TEST(BuildEngine, MissingUrlFailsAndStillRestoresTheEnvironment) {
  ScopedEnv env{{"RECORD_SESSIONS", std::nullopt}, {"VESTREL_STT_WS_URL", std::nullopt}, {"WS_PORT", "abc"}};
  const std::map<std::string, std::string> overrides{{"RECORD_SESSIONS", "1"}};
  try {
    build_engine(DEFAULT_WS_PORT, &overrides);
    ADD_FAILURE() << "built without an STT URL";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "VESTREL_STT_WS_URL is not set. Cannot start STT.");
  }
  EXPECT_EQ(platform::env::get("RECORD_SESSIONS"), std::nullopt);
  // WS_PORT is not read by the build.
  const std::map<std::string, std::string> url{{"VESTREL_STT_WS_URL", "ws://127.0.0.1:9/"}};
  EXPECT_EQ(build_engine(DEFAULT_WS_PORT, &url).settings().ws_port, 8765);
  EXPECT_EQ(platform::env::get("VESTREL_STT_WS_URL"), std::nullopt);
}

// ---- The event loop, in this process -------------------------------------

TEST(RunEventLoop, FailingStartEndsTheRunWithoutStop) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  CorvaneSettings settings;
  settings.ws_port = taken.local_endpoint().port();
  Corvane engine(settings);
  const std::exception_ptr outcome = run_event_loop(engine);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(process_exit_code(outcome), 1);
  EXPECT_FALSE(engine.stopped());
}

TEST(RunEventLoop, InterruptCancelsTheWaitStopsTheEngineAndCountsAsNormal) {
  for (int sig : {SIGINT, SIGTERM}) {
    // A port known in advance, so that another thread can see when it listens.
    unsigned short port = 0;
    {
      boost::asio::io_context io;
      boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::address_v4::loopback(), 0});
      port = probe.local_endpoint().port();
    }
    CorvaneSettings settings;
    settings.ws_port = port;
    Corvane engine(settings);
    std::thread interrupter([port, sig] {
      boost::asio::io_context io;
      for (int attempt = 0; attempt < 500; ++attempt) {
        boost::asio::ip::tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
        if (!ec) break;
        std::this_thread::sleep_for(10ms);
      }
      ::kill(::getpid(), sig);
    });
    const std::exception_ptr outcome = run_event_loop(engine);
    interrupter.join();
    EXPECT_FALSE(outcome) << base::describe_failure(outcome);
    EXPECT_TRUE(engine.stopped());
  }
}

// A free loopback port, known in advance so that another thread can see when
// the engine listens on it.
unsigned short free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::address_v4::loopback(), 0});
  return probe.local_endpoint().port();
}

bool starts_with_line(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// run_event_loop, its escaping failure turned into a test failure.
std::exception_ptr run_loop_catching(Corvane& engine) {
  try {
    return run_event_loop(engine);
  } catch (...) {
    ADD_FAILURE() << "a callback's failure escaped the run: " << base::describe_failure(std::current_exception());
    return nullptr;
  }
}

TEST(RunEventLoop, AFailingCallbackIsLoggedAndTheEngineStoppedInOrder) {
  base::log::Capture capture;
  const unsigned short port = free_port();
  CorvaneSettings settings;
  settings.ws_port = port;
  Corvane engine(settings);
  // Once the engine listens, an ordinary callback on its loop fails.
  std::thread failer([port, &loop = engine.loop()] {
    boost::asio::io_context io;
    for (int attempt = 0; attempt < 500; ++attempt) {
      boost::asio::ip::tcp::socket socket(io);
      boost::system::error_code ec;
      socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
      if (!ec) break;
      std::this_thread::sleep_for(10ms);
    }
    boost::asio::post(loop, [] { throw std::runtime_error("callback fault"); });
  });
  const std::exception_ptr outcome = run_loop_catching(engine);
  failer.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(base::failure_message(outcome), "callback fault");
  EXPECT_EQ(process_exit_code(outcome), 1);
  EXPECT_TRUE(engine.stopped());
  const auto engine_lines = capture.messages("corvane.engine");
  EXPECT_NE(std::find(engine_lines.begin(), engine_lines.end(), "Corvane stopped"), engine_lines.end());
  EXPECT_TRUE(starts_with_line(capture.messages("corvane.main"),
                               "A loop callback failed \u2014 stopping the engine\nstd::runtime_error: callback fault"));
}

// Sets `event` when a line starting with `prefix` is written. The event
// belongs to a loop: watch only for a line that loop's own thread writes.
class LineWatch final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LineWatch(std::string prefix, base::AsyncEvent event) : prefix_(std::move(prefix)), event_(std::move(event)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (std::string_view(msg.payload.data(), msg.payload.size()).starts_with(prefix_)) event_.set();
  }
  void flush_() override {}

 private:
  std::string prefix_;
  base::AsyncEvent event_;
};

TEST(RunEventLoop, ACallbackFailingAfterACleanShutdownLeavesTheRunClean) {
  base::log::Capture capture;
  CorvaneSettings settings;
  settings.ws_port = 0;
  Corvane engine(settings);
  // The start logs this on the loop once it has ended (it waits for the
  // voice-activity model, which may load slowly).
  const base::AsyncEvent ready;
  const auto watch = std::make_shared<LineWatch>("Corvane ready", ready);
  base::log::add_sink(watch);
  // What engine.shutdown runs, once the start has ended; once the engine is
  // down, and a few loop turns later (the main task has ended by then), a
  // callback fails.
  boost::asio::co_spawn(
      engine.loop(),
      [&engine, ready]() -> boost::asio::awaitable<void> {
        if (!co_await ready.wait(kRunBound)) ADD_FAILURE() << "the start did not end";
        co_await graceful_shutdown(engine);
        co_await wait_for_shutdown(engine);
        auto executor = co_await boost::asio::this_coro::executor;
        for (int turn = 0; turn < 8; ++turn) co_await boost::asio::post(executor, boost::asio::use_awaitable);
        boost::asio::post(executor, [] { throw std::runtime_error("late callback fault"); });
      },
      boost::asio::detached);
  const std::exception_ptr outcome = run_loop_catching(engine);
  base::log::remove_sink(watch);
  EXPECT_FALSE(outcome) << base::describe_failure(outcome);
  EXPECT_TRUE(engine.stopped());
  EXPECT_TRUE(starts_with_line(capture.messages("corvane.main"),
                               "A loop callback failed after the run\nstd::runtime_error: late callback fault"));
}

// Waits, from any thread, for a line that starts with `prefix`.
class LineSeen final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit LineSeen(std::string prefix) : prefix_(std::move(prefix)) {}
  bool wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(seen_mutex_);
    return seen_cv_.wait_for(lock, bound, [&] { return seen_; });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (!std::string_view(msg.payload.data(), msg.payload.size()).starts_with(prefix_)) return;
    {
      std::lock_guard lock(seen_mutex_);
      seen_ = true;
    }
    seen_cv_.notify_all();
  }
  void flush_() override {}

 private:
  std::string prefix_;
  std::mutex seen_mutex_;
  std::condition_variable seen_cv_;
  bool seen_ = false;
};

// A parent that goes while the engine would upload a stopped session's
// recording leaves the engine every bound of its own stop: the slow upload
// completes and the engine ends its run itself before the watcher would.
TEST(RunEventLoop, AGoneParentLeavesTheEngineItsStopsBoundsForASlowUpload) {
  using platform::process::FakeProcessWatch;
  TempDir dir;
  test::LoopbackHttpServer server({200});
  server.hold_answers();
  test::HarnessOptions options;
  options.with_recorder = true;
  options.settings.ws_port = free_port();
  // The drains of the finalisations and the uploads alone outlast ten
  // seconds.
  options.timings.task_drain_timeout_s = 8.0;
  options.tweak = [](EngineServices& services) { services.make_uploader = test::loopback_uploader(20s); };
  const double finalise_and_upload_s = 2 * (options.timings.task_drain_timeout_s + options.timings.cancel_grace_s);
  test::EngineHarness h(options);
  h.recorder_script->folder = dir.path();
  const auto ready = std::make_shared<LineSeen>("Corvane ready");
  base::log::add_sink(ready);

  std::promise<void> run_ended;
  std::shared_future<void> ended = run_ended.get_future().share();
  std::exception_ptr outcome;
  std::thread runner([&] {
    outcome = run_loop_catching(*h.engine);
    run_ended.set_value();
  });

  test::WsTestClient ui;
  ASSERT_TRUE(ready->wait(kRunBound));
  ASSERT_TRUE(ui.connect(static_cast<int>(options.settings.ws_port)));
  const Json start = test::command("session.start", "r1",
                                   Json{{"dareduziv_uuid", "gone1"},
                                        {"wav_signed_url", server.url("/bucket/gone1.wav?X-Sig=s")},
                                        {"meta_signed_url", server.url("/bucket/gone1.json?X-Sig=s")}});
  ASSERT_TRUE(test::send_json(ui, start));
  ASSERT_EQ(test::read_until(ui, "session.start.response", std::string("r1")).back().value("success", false), true);

  // The parent goes; the watcher's wait stands in for the engine's own
  // exit ending the process.
  auto script = std::make_shared<FakeProcessWatch::Script>();
  std::promise<int> exit_code;
  std::future<int> exited = exit_code.get_future();
  std::chrono::milliseconds lingered{0};
  bool run_ended_in_time = false;
  ParentWatcherHooks hooks;
  hooks.make_watch = [script] { return std::make_unique<FakeProcessWatch>(script); };
  hooks.exit_now = [&exit_code](int code) { exit_code.set_value(code); };
  hooks.linger = [&](std::chrono::milliseconds bound) {
    lingered = bound;
    // The stop has reached the upload, which the proxy answers only now.
    if (server.wait_for_requests(1)) server.release_answers();
    run_ended_in_time = ended.wait_for(bound) == std::future_status::ready;
  };
  ASSERT_EQ(start_parent_watcher(std::string("4242"), hooks), WatcherStart::started);
  {
    std::unique_lock lock(script->mu);
    ASSERT_TRUE(script->cv.wait_for(lock, kRunBound, [&] { return script->waits == 1; }));
  }
  FakeProcessWatch::release(*script);
  ASSERT_EQ(exited.wait_for(kRunBound), std::future_status::ready);
  runner.join();
  base::log::remove_sink(ready);

  EXPECT_EQ(exited.get(), 0);
  EXPECT_FALSE(outcome) << base::describe_failure(outcome);
  EXPECT_GE(lingered, std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::duration<double>(finalise_and_upload_s)));
  EXPECT_TRUE(run_ended_in_time);
  std::vector<std::string> targets;
  for (const auto& request : server.requests()) targets.push_back(request.method + " " + request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"PUT /bucket/gone1.wav?X-Sig=s", "PUT /bucket/gone1.json?X-Sig=s"}));
}

// ---- The real program ---------------------------------------------------

const std::string kExe = CORVANE_EXE_PATH;

Environment engine_env(const TempDir& home, Environment extra = {}) {
  Environment env{{"PATH", "/usr/bin:/bin"},    {"HOME", home.path().string()},    {"CORVANE_SKIP_DOTENV", "1"},
                  {"ENABLE_FILE_LOGGING", "0"}, {"LOG_DIR", home.path().string()}, {"VESTREL_AUTH_TOKEN", kToken}};
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

Environment running_env(const TempDir& home, Environment extra = {}) {
  extra.emplace("VESTREL_STT_WS_URL", "ws://127.0.0.1:9/");
  extra.emplace("WS_PORT", "0");
  return engine_env(home, std::move(extra));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One console line taken apart; nullopt when it is not of the console form
// "HH:MM:SS [LEVEL  ] <name padded to 30> │ message".
struct ConsoleLine {
  std::string level;
  std::string logger;
  std::string message;
};
std::optional<ConsoleLine> parse_console_line(const std::string& line) {
  auto digits = [&](std::size_t at) { return std::isdigit(static_cast<unsigned char>(line[at])) != 0; };
  if (line.size() < 9 || !digits(0) || !digits(1) || line[2] != ':' || !digits(3) || !digits(4) || line[5] != ':' ||
      !digits(6) || !digits(7) || line.compare(8, 2, " [") != 0) {
    return std::nullopt;
  }
  const std::size_t close = line.find("] ", 10);
  const std::size_t sep = line.find(" \u2502 ", close == std::string::npos ? 0 : close);
  if (close == std::string::npos || sep == std::string::npos) return std::nullopt;
  std::string level = line.substr(10, close - 10);
  std::string field = line.substr(close + 2, sep - close - 2);
  if (level.size() < 7 || field.size() < 30) return std::nullopt;
  auto trim = [](std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
  return ConsoleLine{trim(level), trim(field), line.substr(sep + 5)};
}

// The messages of the console lines of one logger, in order; every line of
// standard output must be a console line or the continuation of one.
std::vector<std::string> console_messages(const std::string& out, const std::string& logger) {
  std::vector<std::string> messages;
  for (const auto& line : lines_of(out)) {
    auto parsed = parse_console_line(line);
    if (parsed && parsed->logger == logger) messages.push_back(parsed->message);
  }
  return messages;
}

void expect_no_token(const ProcessResult& r) {
  EXPECT_EQ(r.out.find(kToken), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find(kToken), std::string::npos) << r.err;
}

TEST(EngineProgram, EndsWithOneWhenStartUpCannotProceed) {
  struct Case {
    Environment extra;
    std::string out_has;  // on standard output
    std::string err_has;  // on standard error
  };
  const std::array cases{
      Case{{}, "[ERROR  ] corvane.main                   \u2502 VESTREL_STT_WS_URL is not set. Cannot start STT.", ""},
      Case{{{"VESTREL_STT_WS_URL", "ws://127.0.0.1:9/"}, {"WS_PORT", "abc"}}, "", "WS_PORT is not an integer: 'abc'"},
      Case{{{"VESTREL_STT_WS_URL", "ws://127.0.0.1:9/"}, {"WS_PORT", "12.5"}}, "", "WS_PORT"},
  };
  for (const auto& c : cases) {
    TempDir home;
    const ProcessResult r = tests::run_process(kExe, {}, engine_env(home, c.extra), kRunBound);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // No banner before a failed start.
    EXPECT_EQ(r.out.find("Tarvik Corvane"), std::string::npos) << r.out;
    expect_no_token(r);
  }
}

TEST(EngineProgram, UnknownSttModeIsReportedBeforeTheMissingUrl) {
  TempDir home;
  const ProcessResult r = tests::run_process(kExe, {}, engine_env(home, {{"STT_MODE", "whisper"}}), kRunBound);
  EXPECT_EQ(r.exit_code, 1);
  const auto mode = r.out.find("Unknown STT_MODE='whisper', falling back to ASSEMBLY");
  const auto url = r.out.find("VESTREL_STT_WS_URL is not set. Cannot start STT.");
  ASSERT_NE(mode, std::string::npos) << r.out;
  ASSERT_NE(url, std::string::npos) << r.out;
  EXPECT_LT(mode, url);
}

TEST(EngineProgram, WarningsBeforeLoggingIsSetUpAreBareLinesOnStandardError) {
  TempDir home;
  const ProcessResult r = tests::run_process(kExe, {}, engine_env(home, {{"PARENT_PID", "abc"}}), kRunBound);
  EXPECT_EQ(r.exit_code, 1);
  const auto lines = lines_of(r.err);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "PARENT_PID is not a valid integer: 'abc' -- watchdog disabled"),
            lines.end())
      << r.err;
}

// Starts the engine on a free port and waits until it is ready.
struct RunningEngine {
  tests::RunningProcess process;
  RunningEngine(const Environment& env, const std::vector<std::string>& args = {}) : process(kExe, args, env) {}
  bool ready() {
    return process.wait_for_output(tests::Stream::out, "pipeline idle, waiting for session.start", kRunBound);
  }
};

TEST(EngineProgram, InterruptStopsTheEngineWithStatusZero) {
  for (int sig : {SIGINT, SIGTERM}) {
    TempDir home;
    RunningEngine engine(running_env(home));
    ASSERT_TRUE(engine.ready()) << engine.process.out() << engine.process.err();
    engine.process.send_signal(sig);
    auto r = engine.process.wait(kRunBound);
    ASSERT_TRUE(r.has_value());
    ASSERT_FALSE(r->signaled) << r->signal;
    EXPECT_EQ(r->exit_code, 0) << r->out << r->err;
    const auto lines = lines_of(r->out);
    ASSERT_FALSE(lines.empty());
    auto last = parse_console_line(lines.back());
    ASSERT_TRUE(last.has_value()) << lines.back();
    EXPECT_EQ(last->level, "INFO");
    EXPECT_EQ(last->logger, "corvane.main");
    EXPECT_EQ(last->message, "Engine stopped -- exiting process (code=0)");
    // Every line of standard output is a console line.
    for (const auto& line : lines) EXPECT_TRUE(parse_console_line(line).has_value()) << line;
    expect_no_token(*r);
  }
}

// The audio settings are read once for the whole engine: each of their
// lines is written once.
TEST(EngineProgram, TheAudioSettingsAreReadOnce) {
  TempDir home;
  RunningEngine engine(running_env(home, {{"AUDIO_CAPTURE_RATE", "48000"}, {"STT_CHUNK_DURATION_MS", "100"},
                                          {"RECORD_SESSIONS", "1"}}));
  ASSERT_TRUE(engine.ready()) << engine.process.out() << engine.process.err();
  engine.process.send_signal(SIGINT);
  auto r = engine.process.wait(kRunBound);
  ASSERT_TRUE(r.has_value());
  const auto count = [&](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = r->out.find(line); at != std::string::npos; at = r->out.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("STT chunk duration overridden via env: 100 ms (1600 source samples @ 16kHz)"), 1u) << r->out;
  EXPECT_EQ(count("Audio resampling enabled: 48000 Hz \u2192 16000 Hz (poly up=1 down=3)"), 1u) << r->out;
}

TEST(EngineProgram, BannerShowsTheConfigurationAndNeverTheToken) {
  struct Case {
    Environment extra;
    std::vector<std::string> optional_lines;
  };
  const std::array cases{
      Case{{}, {}},
      Case{{{"VESTREL_API_URL", "https://api.invalid/v1"}, {"RECORD_SESSIONS", " Yes "}},
           {"  LLM: proxy via https://api.invalid/v1", "  Recording: ON (signed-URL upload)"}},
      Case{{{"VESTREL_API_URL", ""}, {"RECORD_SESSIONS", "on"}}, {}},
  };
  for (const auto& c : cases) {
    TempDir home;
    RunningEngine engine(running_env(home, c.extra));
    ASSERT_TRUE(engine.ready()) << engine.process.out() << engine.process.err();
    engine.process.send_signal(SIGINT);
    auto r = engine.process.wait(kRunBound);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exit_code, 0);
    std::vector<std::string> expected{
        kRule,
        "  Tarvik Corvane",
        // The banner's fixed pipeline line, whatever the recognition mode.
        "  Mistral RT STT \u2192 Silero VAD \u2192 Personal terms \u2192 Regex \u2192 Direct Inject",
        "  WebSocket: ws://localhost:0",
        "  STT: proxy via ws://127.0.0.1:9/",
    };
    expected.insert(expected.end(), c.optional_lines.begin(), c.optional_lines.end());
    expected.push_back(kRule);
    std::vector<std::string> main_lines = console_messages(r->out, "corvane.main");
    // "File logging disabled ..." first, the banner next, the exit line last.
    ASSERT_GE(main_lines.size(), expected.size() + 2) << r->out;
    EXPECT_EQ(main_lines.front(), "File logging disabled (ENABLE_FILE_LOGGING=0)");
    EXPECT_EQ(std::vector<std::string>(main_lines.begin() + 1, main_lines.begin() + 1 + expected.size()), expected);
    expect_no_token(*r);
  }
}

TEST(EngineProgram, FailingStartLogsTheFailureAndEndsWithOne) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  TempDir home;
  const ProcessResult r = tests::run_process(
      kExe, {}, running_env(home, {{"WS_PORT", std::to_string(taken.local_endpoint().port())}}), kRunBound);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 3u);
  // The failure line, then its description, then the exit line.
  const auto failure = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    auto parsed = parse_console_line(line);
    return parsed && parsed->level == "ERROR" && parsed->message == "Engine stopped after a failure";
  });
  ASSERT_NE(failure, lines.end()) << r.out;
  ASSERT_NE(failure + 1, lines.end());
  EXPECT_NE(failure[1].find("Address already in use"), std::string::npos) << failure[1];
  EXPECT_EQ(parse_console_line(lines.back())->message, "Engine stopped -- exiting process (code=1)");
  expect_no_token(r);
}

TEST(EngineProgram, LogFileHoldsDebugDetailInTheFileFormat) {
  TempDir home;
  const fs::path logs = home.path() / "deep" / "logs";
  Environment env = running_env(home, {{"LOG_DIR", logs.string()}});
  env.erase("ENABLE_FILE_LOGGING");
  RunningEngine engine(env, {"--verbose"});
  ASSERT_TRUE(engine.ready()) << engine.process.out() << engine.process.err();
  engine.process.send_signal(SIGINT);
  auto r = engine.process.wait(kRunBound);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exit_code, 0);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(logs)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.size(), std::string("engine_2025-03-07_140327.log").size()) << name;
  EXPECT_EQ(name.rfind("engine_", 0), 0u);
  EXPECT_TRUE(name.ends_with(".log"));
  EXPECT_EQ(console_messages(r->out, "corvane.main").front(), "Log file: " + files[0].string());
  // Only the user may read it, whatever the umask: other accounts of the
  // machine may look into the user's folders.
  EXPECT_EQ(fs::status(logs).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(files[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  std::ifstream in(files[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto file_lines = lines_of(text);
  ASSERT_FALSE(file_lines.empty());
  for (const auto& line : file_lines) {
    // "YYYY-MM-DD HH:MM:SS.mmm " then the console form without its time.
    ASSERT_GT(line.size(), 24u) << line;
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[19], '.');
    EXPECT_TRUE(parse_console_line(line.substr(11, 8) + line.substr(23)).has_value()) << line;
  }
  EXPECT_TRUE(file_lines.back().ends_with("\u2502 Engine stopped -- exiting process (code=0)"));
  EXPECT_EQ(text.find(kToken), std::string::npos);
}

TEST(EngineProgram, UnusableLogFolderStopsStartUp) {
  TempDir home;
  const fs::path blocker = home.write("not-a-folder", "x");
  Environment env = running_env(home, {{"LOG_DIR", (blocker / "logs").string()}});
  env.erase("ENABLE_FILE_LOGGING");
  const ProcessResult r = tests::run_process(kExe, {}, env, kRunBound);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("Tarvik Corvane"), std::string::npos);
  EXPECT_NE(r.err.find("Engine start-up failed"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace corvane
