#include "corvane/entry/engine_main.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/failure.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"
#include "corvane/config/user_paths.h"
#include "corvane/diagnostics/crash_reporting.h"
#include "corvane/entry/logging_setup.h"
#include "corvane/entry/parent_watchdog.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "corvane/session/engine_lifecycle.h"
#include "platform/env/environment.h"
#include "platform/fault_handler/fault_handler.h"
#include "platform/process/current_process.h"

#ifdef CORVANE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace corvane {
namespace {

namespace asio = boost::asio;

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.main");
  return log;
}

constexpr const char* kMissingSttUrl = "VESTREL_STT_WS_URL is not set. Cannot start STT.";
const std::string kRule(60, '=');
// How long the loop may finish leftover work after the main task ended.
constexpr auto kLoopDrainBound = std::chrono::seconds(2);
// How long the exit waits for queued crash reports.
constexpr double kCrashFlushBoundS = 2.0;

// How long a gone parent leaves the engine to stop and exit on its own:
// every bound of the engine's stop, then the loop's drain and the crash
// flush, so that no session stop is cut (a recording still uploading to
// the signed address the app gave, say).
std::chrono::milliseconds parent_gone_bound(const Corvane& engine) {
  const double seconds = stop_bound_s(engine.timings()) +
                         std::chrono::duration<double>(kLoopDrainBound).count() + kCrashFlushBoundS;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000.0)));
}

Corvane make_engine(const LaunchConfig& config, std::int64_t port) {
  CorvaneSettings settings;
  settings.ws_port = port;
  settings.vad_soft_pause_ms = config.vad_soft_pause_ms;
  settings.vad_hard_pause_ms = config.vad_hard_pause_ms;
  settings.record_sessions = config.record_sessions;
  settings.vestrel_ws_url = config.vestrel_ws_url;
  settings.vestrel_api_url = config.vestrel_api_url;
  settings.vestrel_auth_token = config.vestrel_auth_token;
  settings.stt_mode = config.stt_mode;
  return Corvane(std::move(settings));
}

// The main task: start, wait for shut-down, and stop whatever happened after
// a successful start. A cancelled wait (the loop is being torn down) is not
// a failure.
asio::awaitable<void> run(Corvane& engine) {
  co_await start(engine);
  std::exception_ptr failure;
  try {
    co_await wait_for_shutdown(engine);
  } catch (const boost::system::system_error& e) {
    if (e.code() != asio::error::operation_aborted) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  co_await stop(engine);
  if (failure) std::rethrow_exception(failure);
}

// Runs `pass` (a run of the loop) again after each failure one of its
// handlers throws, handing the failure to `on_failure`, until a pass ends
// without one. The loop may run on after a handler's failure.
template <class Pass, class OnFailure>
void run_past_failures(Pass pass, OnFailure on_failure) {
  for (;;) {
    try {
      pass();
      return;
    } catch (...) {
      on_failure(std::current_exception());
    }
  }
}

bool is_console_interrupt(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ConsoleInterrupt&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

LaunchConfig read_launch_config() {
  LaunchConfig config;
  config.vad_soft_pause_ms = env_float("VAD_SOFT_PAUSE_MS", 400.0);
  config.vad_hard_pause_ms = env_float("VAD_HARD_PAUSE_MS", 665.0);
  config.record_sessions = switch_text_on(platform::env::get("RECORD_SESSIONS").value_or(""));
  config.vestrel_ws_url = platform::env::get("VESTREL_STT_WS_URL").value_or("");
  config.vestrel_api_url = platform::env::get("VESTREL_API_URL").value_or("");
  config.vestrel_auth_token = base::Secret(platform::env::get("VESTREL_AUTH_TOKEN").value_or(""));
  config.stt_mode = stt_mode_parse(platform::env::get("STT_MODE"));
  return config;
}

std::int64_t read_ws_port() {
  const std::string raw = platform::env::get("WS_PORT").value_or("");
  const std::string_view text = strip_whitespace(raw);
  if (text.empty()) return DEFAULT_WS_PORT;
  if (auto port = parse_int_text(text)) return *port;
  throw std::invalid_argument("WS_PORT is not an integer: " + base::repr_text(std::string(text)));
}

std::vector<std::string> banner_lines(const LaunchConfig& config, std::int64_t ws_port) {
  // Built from one list: g++ 12 at -O3 misreads push_back of string
  // literals here as an out-of-bounds copy (-Warray-bounds).
  std::vector<std::string> lines{
      std::string(kRule),
      std::string("  Tarvik Corvane"),
      std::string("  Mistral RT STT \u2192 Silero VAD \u2192 Personal terms \u2192 Regex \u2192 Direct Inject"),
      fmt::format("  WebSocket: ws://localhost:{}", ws_port),
      fmt::format("  STT: proxy via {}", config.vestrel_ws_url),
  };
  // A URL the engine refuses to use gets no proxy client.
  if (!config.vestrel_api_url.empty() && !vestrel_base_url_refusal(config.vestrel_api_url)) {
    lines.push_back(fmt::format("  LLM: proxy via {}", config.vestrel_api_url));
  }
  if (config.record_sessions) lines.emplace_back(std::string_view("  Recording: ON (signed-URL upload)"));
  lines.push_back(kRule);
  return lines;
}

std::exception_ptr run_event_loop(Corvane& engine) {
  // Linux's Asio loop is readiness-based (epoll) already; one thread, this one.
  asio::io_context& loop = engine.loop();
  asio::signal_set interrupts(loop, SIGINT, SIGTERM);
  interrupts.async_wait([&engine](const boost::system::error_code& ec, int) {
    if (!ec) engine.cancel_shutdown_waits();
  });
  // A gone parent stops the engine the same way, from the watcher's thread.
  const EngineStopOnParentExit parent_gone(
      [&loop, &engine] { asio::post(loop, [&engine] { engine.cancel_shutdown_waits(); }); },
      parent_gone_bound(engine));

  std::exception_ptr outcome;
  bool finished = false;
  asio::co_spawn(loop, run(engine), [&](std::exception_ptr error) {
    outcome = error;
    finished = true;
  });
  // A callback's failure ends the run, but through the engine's stop: the
  // main task's wait is cancelled and the loop runs on until it has stopped
  // the engine.
  std::exception_ptr callback_failure;
  run_past_failures([&] { while (!finished && loop.run_one() > 0) {} },
                    [&](const std::exception_ptr& failure) {
                      logger().error("A loop callback failed \u2014 stopping the engine\n{}",
                                     base::describe_failure(failure));
                      if (!callback_failure) callback_failure = failure;
                      engine.cancel_shutdown_waits();
                    });
  if (!outcome) outcome = callback_failure;
  boost::system::error_code ignored;
  interrupts.cancel(ignored);
  // Let what the main task left behind finish, within a bound. The engine
  // has stopped: a failure now changes nothing about how the run ended.
  loop.restart();
  const auto drain_end = std::chrono::steady_clock::now() + kLoopDrainBound;
  run_past_failures([&] { loop.run_until(drain_end); }, [](const std::exception_ptr& failure) {
    logger().error("A loop callback failed after the run\n{}", base::describe_failure(failure));
  });
  engine.detach_from_loop();
  return outcome;
}

int process_exit_code(std::exception_ptr error) {
  if (!error) return 0;
  try {
    std::rethrow_exception(error);
  } catch (const ConsoleInterrupt&) {
    return 0;
  } catch (const ExitRequest& request) {
    const auto& code = request.code();
    if (std::holds_alternative<std::monostate>(code)) return 0;
    if (const auto* number = std::get_if<std::int64_t>(&code)) return static_cast<int>(*number);
    return 1;
  } catch (...) {
    return 1;
  }
}

void flush_and_exit_now(int exit_code) {
  // Each flush on its own: none of them may keep the process from ending.
  try {
    flush_crash_reports(kCrashFlushBoundS);
  } catch (...) {
  }
  try {
    flush_log_handlers();
  } catch (...) {
  }
  std::fflush(stdout);
  std::fflush(stderr);
#ifdef CORVANE_LEAK_CHECK
  // A leak report ends the process with the sanitizer's own failure status.
  __lsan_do_leak_check();
#endif
  platform::process::exit_immediately(exit_code);
}

Corvane build_engine(std::int64_t port, const std::map<std::string, std::string>* env_overrides) {
  std::map<std::string, std::optional<std::string>> saved;
  if (env_overrides) {
    for (const auto& [key, value] : *env_overrides) saved[key] = platform::env::get(key);
    for (const auto& [key, value] : *env_overrides) platform::env::set(key, value);
  }
  auto restore = [&saved] {
    for (const auto& [key, value] : saved) {
      if (value) {
        platform::env::set(key, *value);
      } else {
        platform::env::unset(key);
      }
    }
  };
  try {
    const LaunchConfig config = read_launch_config();
    if (config.vestrel_ws_url.empty()) throw std::runtime_error(kMissingSttUrl);
    Corvane engine = make_engine(config, port);
    restore();
    return engine;
  } catch (...) {
    restore();
    throw;
  }
}

int run_main(const std::vector<std::string>& args, std::optional<std::int64_t> port,
             const std::map<std::string, std::string>* env_overrides) {
  platform::enable_fault_handler();
  // Until logging is set up, warnings still reach standard error.
  install_bootstrap_logging();
  start_parent_watcher();

  if (env_overrides) {
    for (const auto& [key, value] : *env_overrides) platform::env::set(key, value);
  }

  bool verbose = false;
  for (const auto& arg : args) verbose = verbose || arg == "--verbose" || arg == "-v";
  setup_logging(verbose);

  init_crash_reporting(CrashReportingConfig::from_env(platform::env::snapshot()), default_crash_dir());
  // Every way out before the run flushes the crash reports first: the
  // error of a failed start is the event that reports it.
  struct FlushOnEarlyExit {
    bool armed = true;
    ~FlushOnEarlyExit() {
      if (!armed) return;
      try {
        flush_crash_reports(kCrashFlushBoundS);
      } catch (...) {
      }
    }
  } early_exit;

  const LaunchConfig config = read_launch_config();
  if (config.vestrel_ws_url.empty()) {
    logger().error("{}", kMissingSttUrl);
    return 1;
  }
  const std::int64_t ws_port = port ? *port : read_ws_port();

  for (const auto& line : banner_lines(config, ws_port)) logger().info("{}", line);

  Corvane engine = make_engine(config, ws_port);
  early_exit.armed = false;

  // From here on the process never leaves through the ordinary exit path.
  std::exception_ptr outcome;
  try {
    outcome = run_event_loop(engine);
    if (outcome && is_console_interrupt(outcome)) {
      logger().info("Interrupted by user");
    } else if (outcome) {
      mark_fatal_exit(process_exit_code(outcome));
      // Logged while the failure is being handled, so the crash report
      // knows it as a failure and withholds its text where it must.
      try {
        std::rethrow_exception(outcome);
      } catch (...) {
        logger().error("Engine stopped after a failure\n{}", base::describe_failure(outcome));
      }
    }
  } catch (...) {
    if (!outcome) outcome = std::current_exception();
  }
  const int exit_code = process_exit_code(outcome);
  try {
    logger().info("Engine stopped -- exiting process (code={})", exit_code);
  } catch (...) {
  }
  flush_and_exit_now(exit_code);
}

}  // namespace corvane
