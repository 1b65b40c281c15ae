/*
 * Drives the engine through start, the wait for shutdown, graceful shutdown and stop, on an
 * io_context that the test owns. run_on_loop spawns one coroutine and runs the loop for a bounded
 * time, so a hang turns into a failed assertion. Calls on one engine share one loop, because a
 * coroutine left pending by an earlier step moves on while a later one runs. Tests that start an
 * engine successfully also shut it down on that loop.
 */
#include "corvane/corvane.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/log.h"
#include "corvane/corvane_lifecycle.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `task` on a fresh loop for at most `bound`; the failure it ended
// with, or null. `finished` is false when the bound ran out first.
struct Outcome {
  bool finished = false;
  // Also null while the task has not ended, so it means success only together with `finished`.
  std::exception_ptr error;
};
Outcome run_on_loop(asio::io_context& loop, asio::awaitable<void> task, std::chrono::milliseconds bound = 5s) {
  Outcome outcome;
  asio::co_spawn(loop, std::move(task), [&outcome](std::exception_ptr e) {
    outcome.finished = true;
    outcome.error = e;
  });
  // A loop that ran out of work stays stopped, and run_for would then return at once. The restart
  // lets one loop serve several calls.
  loop.restart();
  // Returns early when no work is left, not when the task ends: other work pending on the loop can
  // use up the whole bound.
  loop.run_for(bound);
  return outcome;
}

CorvaneSettings free_port_settings() {
  CorvaneSettings settings;
  // Port 0 lets the system pick a free port, so tests running side by side do not collide.
  settings.ws_port = 0;
  return settings;
}

// The fraction in 700.5 would expose a conversion to whole milliseconds. The LLM values and the
// port come from the defaults, and before start the port is the configured one.
TEST(Corvane, ConstructionPassesThePauseAndLlmSettingsToTheSession) {
  CorvaneSettings settings;
  settings.vad_soft_pause_ms = 410.0;
  settings.vad_hard_pause_ms = 700.5;
  Corvane engine(settings);
  EXPECT_EQ(engine.session().vad_soft_pause_ms, 410.0);
  EXPECT_EQ(engine.session().vad_hard_pause_ms, 700.5);
  EXPECT_EQ(engine.session().llm_timeout_ms, 5000);
  EXPECT_EQ(engine.session().llm_min_dispatch_interval_ms, 900);
  EXPECT_EQ(engine.session().llm_max_pending_age_ms, 1800);
  EXPECT_EQ(engine.session().session_id.rfind("s_", 0), 0u);
  EXPECT_EQ(engine.ws_port(), 8765);
  EXPECT_FALSE(engine.started());
}

TEST(Corvane, StartBindsALoopbackPortAndReportsIt) {
  asio::io_context loop;
  Corvane engine(free_port_settings());
  base::log::Capture capture;
  ASSERT_TRUE(run_on_loop(loop, start(engine)).finished);
  ASSERT_NE(engine.ws_port(), 0);

  asio::ip::tcp::socket client(loop);
  boost::system::error_code ec;
  // A blocking connect works although the loop is not running: the kernel completes the handshake
  // for a listening socket without an accept.
  client.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(engine.ws_port())}, ec);
  EXPECT_FALSE(ec) << ec.message();

  const auto messages = capture.messages("corvane.corvane");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Starting Corvane engine (session_id=" + engine.session().session_id + ")");
  EXPECT_EQ(messages[1], "Corvane ready on ws://localhost:" + std::to_string(engine.ws_port()) +
                             " -- pipeline idle, waiting for session.start");
  client.close();
  ASSERT_TRUE(run_on_loop(loop, stop(engine)).finished);
}

TEST(Corvane, StartFailsOnATakenPortANonLoopbackHostOrAnImpossiblePort) {
  asio::io_context loop;
  // Listens until the test ends, which keeps its port occupied while the engine tries to bind it.
  asio::ip::tcp::acceptor taken(loop, {asio::ip::address_v4::loopback(), 0});
  CorvaneSettings on_taken = free_port_settings();
  on_taken.ws_port = taken.local_endpoint().port();
  CorvaneSettings public_host = free_port_settings();
  public_host.ws_host = "0.0.0.0";
  CorvaneSettings negative = free_port_settings();
  negative.ws_port = -1;
  CorvaneSettings huge = free_port_settings();
  huge.ws_port = 70000;
  // Both odd ports must be refused before they are narrowed to 16 bits: 70000 would wrap to 4464
  // and -1 to 65535, which are valid ports.
  for (const auto& settings : {on_taken, public_host, negative, huge}) {
    Corvane engine(settings);
    const Outcome outcome = run_on_loop(loop, start(engine));
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.error) << settings.ws_host << ":" << settings.ws_port;
  }
}

TEST(Corvane, WaitForShutdownReturnsAtOnceBeforeStart) {
  asio::io_context loop;
  Corvane engine(free_port_settings());
  const Outcome outcome = run_on_loop(loop, wait_for_shutdown(engine), 1s);
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
}

TEST(Corvane, GracefulShutdownStopsOnceAndReleasesTheWait) {
  asio::io_context loop;
  Corvane engine(free_port_settings());
  ASSERT_TRUE(run_on_loop(loop, start(engine)).finished);
  bool waited = false;
  // Spawning only queues the waiter. It first runs inside the graceful_shutdown call below, ahead
  // of the shutdown because it was queued first.
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        co_await wait_for_shutdown(engine);
        waited = true;
      },
      asio::detached);
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  const Outcome outcome = run_on_loop(loop, graceful_shutdown(engine));
  EXPECT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.error);
  EXPECT_TRUE(waited);
  EXPECT_TRUE(engine.stopped());
  // The main sequence stops the engine again after the wait: nothing more happens.
  ASSERT_TRUE(run_on_loop(loop, stop(engine)).finished);
  base::log::set_threshold(base::log::Level::info);
  // The whole list is compared, so the repeated stop may add its one notice and nothing else.
  EXPECT_EQ(capture.messages("corvane.corvane"),
            (std::vector<std::string>{"Engine stopped", "Graceful shutdown complete \u2014 exiting process",
                                      "Engine already stopped, ignoring repeat stop()"}));
}

// Covers both orders: a cancel made before the wait begins must still end it, just as one made
// while it is pending.
TEST(Corvane, CancelledWaitEndsWithOperationAborted) {
  for (bool cancel_first : {false, true}) {
    asio::io_context loop;
    Corvane engine(free_port_settings());
    ASSERT_TRUE(run_on_loop(loop, start(engine)).finished);
    if (cancel_first) engine.cancel_shutdown_waits();
    // Tells three states apart: empty while waiting, a zero code after a normal return, and the
    // error code after a throw.
    std::optional<boost::system::error_code> code;
    asio::co_spawn(
        loop,
        [&]() -> asio::awaitable<void> {
          try {
            co_await wait_for_shutdown(engine);
            code = boost::system::error_code();
          } catch (const boost::system::system_error& e) {
            code = e.code();
          }
        },
        asio::detached);
    loop.restart();
    // poll runs what is ready without blocking, enough to bring the coroutine to its wait or, when
    // the cancel came first, to its end.
    loop.poll();
    if (!cancel_first) {
      EXPECT_FALSE(code.has_value());  // still waiting
      engine.cancel_shutdown_waits();
      loop.restart();
      loop.run_for(1s);
    }
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, asio::error::operation_aborted);
    ASSERT_TRUE(run_on_loop(loop, stop(engine)).finished);
  }
}

}  // namespace
}  // namespace corvane
