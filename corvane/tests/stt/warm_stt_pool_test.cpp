/*
 * Exercises WarmSttPool and SttSegmentFacade together, with fake clients, a hand-set clock and
 * hand-fired timers in place of a network and real waiting. A press runs as a task through its
 * facade, which acquires a connection from the pool and either starts a new socket run or hands
 * the press as a segment to the client of a kept socket. When the press ends, the connection is
 * released and is either kept idle under a timer or closed. The tasks share one io_context that
 * advances only when a test pumps it, so a test must settle before it checks the effect of a
 * spawn, an ending or a cancel.
 */
#include "corvane/stt/warm_stt_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/failure.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/warm_stt_facade.h"
#include "corvane/tests/fakes/fake_warm_stt_client.h"

namespace corvane {
namespace {

using test::FakeWarmSttClient;

constexpr std::string_view kLogger = "corvane.warm_stt";

// Timers the test fires by hand.
struct FakeTimers {
  // The handle the pool gets back. The test keeps its own record of the same timer in Armed.
  struct Timer final : Cancellable {
    double delay_s = 0.0;
    std::function<void()> callback;
    // Shared with the Armed record, so the test can still read the flag after the pool has
    // destroyed its handle.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    void cancel() override { *cancelled = true; }
  };
  struct Armed {
    double delay_s;
    std::function<void()> callback;
    std::shared_ptr<bool> cancelled;
  };
  // Kept in arming order and never trimmed: index 0 is the first timer armed, and back() the
  // latest, even when it is already cancelled.
  std::vector<Armed> armed;

  // The returned factory points back at this object, so FakeTimers must outlive the pool that uses
  // it.
  TimerFactory factory() {
    return [this](double delay_s, std::function<void()> callback) {
      auto timer = std::make_unique<Timer>();
      armed.push_back({delay_s, callback, timer->cancelled});
      return timer;
    };
  }
  // Runs the callback of the latest timer, as the loop would once it is due
  // (a timer cancelled meanwhile does not run).
  void fire_latest() {
    ASSERT_FALSE(armed.empty());
    if (!*armed.back().cancelled) armed.back().callback();
  }
  // Runs it regardless: a callback already queued when the cancel came.
  void fire_latest_anyway() { armed.back().callback(); }
};

struct PoolFixture : ::testing::Test {
  PoolFixture() { ring.bind_loop(loop); }
  // Presses may still be waiting on a socket run when a test ends. Finishing the runs and pumping
  // the loop lets those tasks complete while the ring, pool and clients they refer to still exist.
  ~PoolFixture() override {
    for (const auto& client : clients) client->finish_run();
    settle();
  }

  // The name doubles as the session id in the config frame. The fingerprint ignores that field, so
  // clients made here match one another unless a test changes the model or the token.
  std::shared_ptr<FakeWarmSttClient> client(std::string name) {
    auto made = std::make_shared<FakeWarmSttClient>(std::move(name));
    made->config_frame = base::Json{{"model", "u3-pro"}, {"session_id", made->class_name()}};
    made->close_log = &closed_order;
    // Records the name of the press whose callback ran, which can differ from the client that
    // called it once a socket is reused.
    made->set_on_token([this, name = std::string(made->class_name())](const SttToken&) { tokens.push_back(name); });
    clients.push_back(made);
    return made;
  }

  // One press, run as the engine runs its session client.
  struct Press {
    std::shared_ptr<FakeWarmSttClient> client;
    std::shared_ptr<SttSegmentFacade> facade;
    base::TaskHandle task;
  };
  // On return the press has run as far as it can without waiting, normally up to streaming.
  // Anything that must be in place before the run starts, such as ignore_cancel, belongs in setup.
  Press press(std::string name, const std::function<void(FakeWarmSttClient&)>& setup = {}) {
    Press p;
    p.client = client(std::move(name));
    if (setup) setup(*p.client);
    p.client->set_session_id(std::string(p.client->class_name()));
    p.facade = std::make_shared<SttSegmentFacade>(p.client, pool);
    // The task holds its own reference to the facade, so the facade lives as long as its run does.
    p.task = base::spawn_task(loop.get_executor(), "stt", [facade = p.facade, this](base::CancelToken token) {
      return facade->run(ring, token);
    });
    settle();
    return p;
  }
  // The serving client's press ends on the proxy's segment_done.
  void end_press(Press& p) {
    // Goes through the connection, because on a reused socket the serving client is the one that
    // opened it and not p.client.
    std::static_pointer_cast<FakeWarmSttClient>(p.facade->connection()->client())->end_segment();
    settle();
  }
  // A loop that ran out of work is stopped, and poll would return at once without the restart.
  // poll runs the handlers that are ready and does not wait for timers.
  void settle() {
    loop.restart();
    loop.poll();
  }
  std::vector<std::string> lines(base::log::Level level) const {
    std::vector<std::string> out;
    for (const auto& record : capture.records()) {
      if (record.logger == kLogger && record.level == level) out.push_back(record.message);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the loop, ring, clock and timers outlive the pool
  // that refers to them. Keep them declared before it.
  boost::asio::io_context loop;
  audio::AudioRingBuffer ring;
  double now = 500.0;
  FakeTimers timers;
  WarmSttPool pool{loop.get_executor(), WarmReusePolicy{}, {[this] { return now; }, timers.factory()}};
  std::vector<std::shared_ptr<FakeWarmSttClient>> clients;
  std::vector<std::string> tokens;
  std::vector<std::string> closed_order;
  base::log::Capture capture;
};

TEST_F(PoolFixture, AcquireWithoutASocketOpensAnUnstartedOne) {
  const auto fresh = client("a");
  // acquire alone decides and registers the connection as current. Starting the run is left to the
  // facade, hence no press and no run yet.
  const auto [connection, reason] = pool.acquire(fresh);
  EXPECT_EQ(reason, REUSE_NO_SOCKET);
  EXPECT_EQ(pool.current(), connection);
  EXPECT_EQ(connection->client(), fresh);
  EXPECT_FALSE(connection->alive());
  EXPECT_EQ(connection->presses(), 0);
  EXPECT_EQ(fresh->runs, 0);
}

TEST_F(PoolFixture, TwoPressesInTheWindowShareOneSocket) {
  Press first = press("first");
  EXPECT_EQ(first.facade->reuse_decision(), REUSE_NO_SOCKET);
  const auto socket = first.facade->connection();
  EXPECT_EQ(socket->owner(), first.facade.get());
  EXPECT_EQ(first.client->runs, 1);
  end_press(first);
  EXPECT_TRUE(first.task.done());
  // Kept idle: no holder, the idle timer armed for the window.
  EXPECT_EQ(pool.current(), socket);
  EXPECT_EQ(socket->owner(), nullptr);
  // The timer is armed at release, not while the press streams, and a takeover must cancel it or
  // the socket would be closed under the new press.
  ASSERT_EQ(timers.armed.size(), 1u);
  EXPECT_DOUBLE_EQ(timers.armed[0].delay_s, 15.0);

  now += 15.0;  // exactly at the window: still reusable
  Press second = press("second");
  EXPECT_EQ(second.facade->reuse_decision(), REUSE_REUSED);
  EXPECT_EQ(second.facade->connection(), socket);
  EXPECT_EQ(socket->presses(), 2);
  EXPECT_EQ(socket->owner(), second.facade.get());
  EXPECT_TRUE(*timers.armed[0].cancelled);
  // One socket run; the second press went out as a segment with its id.
  EXPECT_EQ(second.client->runs, 0);
  EXPECT_EQ(first.client->segments, std::vector<std::string>{"second"});
  // The socket's client now reports to the second press.
  first.client->on_token()(SttToken{});
  EXPECT_EQ(tokens, std::vector<std::string>{"second"});
  EXPECT_EQ(lines(base::log::Level::info),
            (std::vector<std::string>{"STT press socket: no_socket", "STT press socket: reused"}));
}

TEST_F(PoolFixture, EveryOtherReasonOpensAFreshSocket) {
  struct Case {
    const char* name;
    std::function<void(PoolFixture&, Press&, std::shared_ptr<FakeWarmSttClient>&)> change;
    std::string_view reason;
  };
  // Each change is made after the first press has ended and before the next client asks for a
  // socket. In the idle case the clock moves 15.5 s but no timer fires, so acquire itself has to
  // notice the expiry.
  const std::array cases{
      Case{"idle past the window", [](PoolFixture& f, Press&, auto&) { f.now += 15.5; }, REUSE_IDLE_EXPIRED},
      Case{"another configuration",
           [](PoolFixture&, Press&, auto& next) { next->config_frame["model"] = "u3"; }, REUSE_CONFIG_CHANGED},
      Case{"another user's token",
           [](PoolFixture&, Press&, auto& next) { next->token = base::Secret("token-b"); }, REUSE_CONFIG_CHANGED},
      Case{"socket run ended", [](PoolFixture& f, Press& first, auto&) {
             first.client->finish_run();
             f.settle();
           }, REUSE_CLOSED},
      Case{"warm withdrawn", [](PoolFixture&, Press& first, auto&) { first.client->warm = false; },
           REUSE_SERVER_DECLINED},
      Case{"unclean", [](PoolFixture&, Press& first, auto&) { first.client->ended_cleanly = false; }, REUSE_UNCLEAN},
  };
  for (const Case& c : cases) {
    Press first = press(std::string("first ") + c.name);
    end_press(first);
    const auto socket = first.facade->connection();
    ASSERT_EQ(pool.current(), socket) << c.name;
    auto next = client(std::string("next ") + c.name);
    c.change(*this, first, next);
    const auto [connection, reason] = pool.acquire(next);
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_NE(connection, socket) << c.name;
    EXPECT_EQ(pool.current(), connection) << c.name;
    EXPECT_TRUE(first.client->closed) << c.name;
    // The old socket had no press left on it, so it is closed at once instead of waiting among the
    // retiring ones.
    EXPECT_TRUE(pool.retiring().empty()) << c.name;
    // Releasing with false drops the connection, so the next case starts with an empty pool.
    pool.release(connection, false);
  }
}

TEST_F(PoolFixture, APressOverlappingAStreamingOneRetiresItUntilItEnds) {
  Press first = press("first");
  // The socket is both busy and not warm here, and the policy tests warm first, so the second
  // press reports server_declined rather than busy.
  first.client->warm = false;  // the proxy has not confirmed yet
  Press second = press("second");
  EXPECT_EQ(second.facade->reuse_decision(), REUSE_SERVER_DECLINED);
  first.client->warm = true;
  // This press meets the second socket, which is warm but streaming, so the reason is now busy and
  // two sockets are retiring.
  Press third = press("third");
  EXPECT_EQ(third.facade->reuse_decision(), REUSE_BUSY);
  EXPECT_FALSE(first.client->closed);
  EXPECT_FALSE(second.client->closed);
  EXPECT_EQ(pool.retiring().size(), 2u);
  EXPECT_EQ(pool.current(), third.facade->connection());
  // A retired socket closes when its own press ends, though reusable.
  end_press(first);
  EXPECT_TRUE(first.client->closed);
  EXPECT_EQ(pool.retiring().size(), 1u);
  // The third socket is still the current one, so the same clean ending that closed the first
  // keeps this one open.
  end_press(third);
  EXPECT_FALSE(third.client->closed);
  EXPECT_EQ(pool.current(), third.facade->connection());
  end_press(second);
  EXPECT_TRUE(second.client->closed);
  EXPECT_TRUE(pool.retiring().empty());
}

TEST_F(PoolFixture, AnUncleanOrFailedPressClosesItsSocket) {
  Press unclean = press("unclean");
  unclean.client->ended_cleanly = false;
  end_press(unclean);
  EXPECT_TRUE(unclean.client->closed);
  EXPECT_EQ(pool.current(), nullptr);

  Press declined = press("declined");
  // A clean ending is not enough to keep a socket: the server must also have confirmed that it
  // stays warm.
  declined.client->warm = false;
  end_press(declined);
  EXPECT_TRUE(declined.client->closed);

  Press failing = press("failing");
  // The press is still streaming here, and a release with false closes the socket without waiting
  // for it to end.
  pool.release(failing.facade->connection(), false);
  EXPECT_TRUE(failing.client->closed);
  EXPECT_EQ(pool.current(), nullptr);
}

TEST_F(PoolFixture, AnIdleSocketExpiresOnceAndALateTimerAfterATakeoverDoesNothing) {
  Press first = press("first");
  end_press(first);
  timers.fire_latest();
  EXPECT_TRUE(first.client->closed);
  EXPECT_EQ(pool.current(), nullptr);
  EXPECT_EQ(lines(base::log::Level::info).back(), "warm STT socket idle for 15s \u2014 closing (presses=1)");

  Press second = press("second");
  end_press(second);
  Press third = press("third");
  ASSERT_EQ(third.facade->reuse_decision(), REUSE_REUSED);
  // Clears the earlier lines, so any line found afterwards comes from the late callback.
  capture.clear();
  // The latest timer is the one armed when the second press ended. The third press cancelled it on
  // taking over and is still streaming, so the callback must see that the socket is in use.
  timers.fire_latest_anyway();
  EXPECT_FALSE(second.client->closed);
  EXPECT_TRUE(lines(base::log::Level::info).empty());
}

TEST_F(PoolFixture, ASocketDroppedInTheIdleGapIsReplacedAtHandOver) {
  Press first = press("first");
  end_press(first);
  // The pool still judges the socket reusable, and the failure comes only when the segment is
  // begun on it.
  first.client->throw_from_begin = "warm segment requested on a socket that is not idle";
  Press second = press("second");
  EXPECT_EQ(second.facade->reuse_decision(), REUSE_FAILED);
  EXPECT_EQ(lines(base::log::Level::warning),
            std::vector<std::string>{"STT press socket: reuse failed (std::runtime_error) \u2014 opening a fresh socket"});
  EXPECT_TRUE(first.client->closed);
  const auto fresh = second.facade->connection();
  EXPECT_EQ(fresh->client(), second.client);
  EXPECT_EQ(pool.current(), fresh);
  // The replacement carries the same fingerprint, so a later press with the same configuration can
  // reuse it.
  EXPECT_EQ(fresh->fingerprint(), first.facade->connection()->fingerprint());
  EXPECT_EQ(second.client->runs, 1);
  EXPECT_EQ(fresh->owner(), second.facade.get());
  // The press survives the failed hand-over and goes on streaming on its own client's socket.
  EXPECT_FALSE(second.task.done());
  end_press(second);
  EXPECT_TRUE(second.task.done());
  EXPECT_FALSE(second.task.error());
  EXPECT_EQ(pool.current(), fresh);  // released and kept
}

TEST_F(PoolFixture, ReplaceFailedTakesARetiringSocketOutOfThePool) {
  Press first = press("first");
  Press second = press("second");  // retires the first
  ASSERT_EQ(pool.retiring().size(), 1u);
  const auto next = client("next");
  // The failed connection is no longer the current one, so it has to be looked for among the
  // retiring sockets. The replacement becomes current but is not started.
  const auto fresh = pool.replace_failed(first.facade->connection(), next);
  EXPECT_TRUE(pool.retiring().empty());
  EXPECT_EQ(pool.current(), fresh);
  EXPECT_FALSE(fresh->alive());
  EXPECT_TRUE(first.client->closed);
}

TEST_F(PoolFixture, AnOlderPressCommandsItsSocketOnlyUntilANewerPressTakesItOver) {
  Press first = press("first");
  end_press(first);
  // Kept idle after the press: the press's stop-time flush still arrives.
  first.facade->flush_holdback_on_stop();
  EXPECT_EQ(first.client->calls.back(), "flush");
  Press second = press("second");
  // Both presses share the first client, so an unchanged call count shows that the older facade's
  // commands stopped short of it.
  const std::size_t calls = first.client->calls.size();
  first.facade->request_stop();
  first.facade->flush_holdback_on_stop();
  first.facade->arm_vad_pause_report();
  // The two reports are made from another thread. Joining it before the counters are read makes
  // sure both calls have finished.
  std::thread worker([&] {
    first.facade->report_vad_pause(PauseState::HARD_PAUSE);
    first.facade->report_speech_started();
  });
  worker.join();
  EXPECT_EQ(first.client->calls.size(), calls);
  EXPECT_EQ(first.client->vad_reports.load(), 0);
  EXPECT_EQ(first.client->speech_reports.load(), 0);
  second.facade->report_vad_pause(PauseState::HARD_PAUSE);
  EXPECT_EQ(first.client->vad_reports.load(), 1);
}

TEST_F(PoolFixture, CallbacksSetThroughTheFacadeReachTheClientThatServesThePress) {
  Press first = press("first");
  end_press(first);
  auto next = client("next");
  next->set_session_id("next");
  auto facade = std::make_shared<SttSegmentFacade>(next, pool);
  std::vector<std::string> seen;
  // Set before it is known which client will serve, so the facade must carry the callback over to
  // the socket's client at hand-over.
  facade->set_on_token([&](const SttToken&) { seen.push_back("before run"); });
  base::spawn_task(loop.get_executor(), "stt", [facade, this](base::CancelToken token) { return facade->run(ring, token); });
  settle();
  ASSERT_EQ(facade->reuse_decision(), REUSE_REUSED);
  first.client->on_token()(SttToken{});
  facade->set_on_token([&](const SttToken&) { seen.push_back("while streaming"); });
  first.client->on_token()(SttToken{});
  // A callback set while streaming reaches the press's own client as well as the serving one,
  // which is why "while streaming" appears twice.
  next->on_token()(SttToken{});
  EXPECT_EQ(seen, (std::vector<std::string>{"before run", "while streaming", "while streaming"}));
  // Read through the facade: the press client's own.
  bool failure_seen = false;
  next->set_on_terminal_failure([&](const SttFailure&) { failure_seen = true; });
  facade->on_terminal_failure()(SttFailure{});
  EXPECT_TRUE(failure_seen);
}

TEST_F(PoolFixture, FiguresAndBiasingListsGoThroughTheClientThatServesThePress) {
  Press first = press("first");
  end_press(first);
  first.client->figures.emplace();
  // Gives the two clients different figures, so the comparisons below can tell which one was read.
  first.client->figures->total_chunks_sent = 5;
  auto next = client("next");
  next->set_session_id("next");
  next->figures.emplace();
  auto facade = std::make_shared<SttSegmentFacade>(next, pool);
  const std::vector<std::string> terms{"metoprolol"};
  const std::vector<std::string> phrases{"new paragraph"};
  // Before the run the press client serves: its own figures and lists.
  EXPECT_EQ(facade->latency_telemetry(), next->figures);
  facade->set_keyterms(terms);
  EXPECT_EQ(next->keyterms, terms);
  base::spawn_task(loop.get_executor(), "stt", [facade, this](base::CancelToken token) { return facade->run(ring, token); });
  settle();
  ASSERT_EQ(facade->reuse_decision(), REUSE_REUSED);
  // On the reused socket the socket's client measures this press.
  EXPECT_EQ(facade->latency_telemetry(), first.client->figures);
  // After the hand-over the list must reach the client that serves the socket; setting it on the
  // press's own client would have no effect on the stream.
  facade->set_voice_commands(phrases);
  EXPECT_EQ(first.client->voice_commands, phrases);
  EXPECT_TRUE(next->voice_commands.empty());
}

// Each press on the socket is measured by a writer of its own; a press's
// statistics are read after it ended, when a newer press may already stream.
TEST_F(PoolFixture, AnEndedPressReportsTheFiguresOfItsOwnPress) {
  // The counts 3 and 1 act as labels that tell which writer a facade reads.
  const auto measured = [](int chunks) {
    auto writer = std::make_shared<SttLatencyTelemetry>("press", 50, SttLatencyTelemetryOptions{.enabled = false});
    for (int i = 0; i < chunks; ++i) writer->on_chunk_sent(1600);
    return writer;
  };
  const auto chunks_of = [](const SttSegmentFacade& facade) -> std::optional<std::int64_t> {
    const std::optional<SttLatencyFigures> figures = facade.latency_telemetry();
    if (!figures) return std::nullopt;
    return figures->total_chunks_sent;
  };
  // A press that ended before its socket measured anything captured no
  // writer, so it reads what the socket's client measures now.
  Press first = press("first");
  end_press(first);
  Press second = press("second");
  ASSERT_EQ(second.facade->reuse_decision(), REUSE_REUSED);
  first.client->writer = measured(3);
  EXPECT_EQ(chunks_of(*second.facade), 3);
  // The first press ended before the client had a writer, so its facade has nothing of its own and
  // shows the 3 chunks of the second press.
  EXPECT_EQ(chunks_of(*first.facade), 3);

  end_press(second);
  Press third = press("third");
  ASSERT_EQ(third.facade->reuse_decision(), REUSE_REUSED);
  // The second press ended while the writer with 3 chunks was in place and keeps it. Reading the
  // client afresh would give it the third press's 1.
  first.client->writer = measured(1);
  EXPECT_EQ(chunks_of(*third.facade), 1);
  EXPECT_EQ(chunks_of(*second.facade), 3);
}

TEST_F(PoolFixture, ACancelledHandOverReleasesTheSocketWithoutAReplacement) {
  Press first = press("first");
  end_press(first);
  // Makes the hand-over wait, so the cancel arrives while the segment is being begun.
  first.client->hold_begin.emplace();
  Press second = press("second");
  ASSERT_FALSE(second.task.done());
  second.task.cancel();
  settle();
  ASSERT_TRUE(second.task.done());
  EXPECT_TRUE(second.task.cancelled());
  // A cancel must not be taken for a failed reuse: that would log a warning and open a fresh
  // socket for a press nobody wants. The half handed-over socket is closed rather than kept, since
  // its state is uncertain.
  EXPECT_TRUE(lines(base::log::Level::warning).empty());
  EXPECT_EQ(second.client->runs, 0);
  EXPECT_TRUE(first.client->closed);
  EXPECT_EQ(pool.current(), nullptr);
}

TEST_F(PoolFixture, ASocketTaskFailureEndsThePressWithItsError) {
  Press first = press("first");
  first.client->finish_run();  // a normal end of the run ends the press quietly
  settle();
  EXPECT_TRUE(first.task.done());
  EXPECT_FALSE(first.task.error());
  auto broken = client("broken");
  // The run itself fails this time. The error has to pass from the socket's task into the press's
  // task, and the connection must leave the pool.
  broken->throw_from_run = "socket broke";
  auto facade = std::make_shared<SttSegmentFacade>(broken, pool);
  const base::TaskHandle task = base::spawn_task(loop.get_executor(), "stt", [facade, this](base::CancelToken token) {
    return facade->run(ring, token);
  });
  settle();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(base::failure_message(task.error()), "socket broke");
  EXPECT_TRUE(broken->closed);
  EXPECT_EQ(pool.current(), nullptr);
}

TEST_F(PoolFixture, CloseAllEmptiesThePoolAndClosesRetiringSocketsBeforeTheCurrent) {
  // Closing an empty pool must simply complete.
  base::TaskHandle empty = base::spawn_task(loop.get_executor(), "close", [this](base::CancelToken) { return pool.close_all(); });
  settle();
  EXPECT_TRUE(empty.done());

  Press a = press("a");
  Press b = press("b");
  Press c = press("c");
  ASSERT_EQ(pool.retiring().size(), 2u);
  base::TaskHandle closing = base::spawn_task(loop.get_executor(), "close", [this](base::CancelToken) { return pool.close_all(); });
  EXPECT_EQ(pool.current(), c.facade->connection());  // nothing before the task runs
  settle();
  EXPECT_TRUE(closing.done());
  EXPECT_EQ(pool.current(), nullptr);
  EXPECT_TRUE(pool.retiring().empty());
  ASSERT_EQ(closed_order.size(), 3u);
  // The current socket comes last; the order of the two retiring ones is left open.
  EXPECT_EQ(closed_order.back(), "c");
}

TEST_F(PoolFixture, ShutDownCompletesPastASocketTaskThatIgnoresItsCancellation) {
  // The flag has to be set before the run starts, so it goes in through setup.
  Press wedged = press("wedged", [](FakeWarmSttClient& client) { client.ignore_cancel = true; });
  const auto connection = wedged.facade->connection();
  base::TaskHandle closing = base::spawn_task(loop.get_executor(), "close", [connection](base::CancelToken) {
    return connection->aclose(0.02);
  });
  // The close waits on a real timer, which settle would not wait for. The loop gives up after 200
  // rounds of at most 50 ms, about 10 s, so a hang fails the test instead of blocking it.
  for (int i = 0; i < 200 && !closing.done(); ++i) loop.run_one_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(closing.done());
  EXPECT_FALSE(closing.error());
  const auto warnings = lines(base::log::Level::warning);
  ASSERT_EQ(warnings.size(), 1u);
  // A result of 0 from rfind with position 0 means the message starts with this text.
  EXPECT_EQ(warnings[0].rfind("warm STT socket task still running", 0), 0u);
  // The socket's task ignored its cancel and is still running, so the connection goes on reporting
  // itself alive although the close has completed.
  EXPECT_TRUE(connection->alive());
}

TEST(SteadyTimerFactory, FiresOnceOnTheLoopUnlessCancelled) {
  boost::asio::io_context loop;
  const TimerFactory factory = steady_timer_factory(loop.get_executor());
  int fired = 0;
  int cancelled_fired = 0;
  const auto kept = factory(0.005, [&] { ++fired; });
  const auto dropped = factory(0.005, [&] { ++cancelled_fired; });
  dropped->cancel();
  // Bounds the wait in real time, so a timer that never fires fails the check below instead of
  // looping for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fired == 0 && std::chrono::steady_clock::now() < deadline) loop.run_one_for(std::chrono::milliseconds(50));
  // The loop may have stopped for lack of work. Restarting and polling once more runs any handler
  // still queued, so a late or second firing would be counted.
  loop.restart();
  loop.poll();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled_fired, 0);
}

}  // namespace
}  // namespace corvane
