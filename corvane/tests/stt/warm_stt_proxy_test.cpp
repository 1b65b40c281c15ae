// Presses through the per-press facade and the pool over the scripted
// proxy: the real socket client serving one press after another.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/stt/stop_timings.h"
#include "corvane/stt/stt_failover_plain_client.h"
#include "corvane/stt/warm_stt_facade.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"

namespace corvane {
namespace {

using base::Json;

// Runs whole presses against a scripted proxy on one io_context that the test's own thread turns,
// and checks when a later press may stream on the socket an earlier one left in the pool. press()
// builds a client and facade and spawns the run; speak_and_stop() writes audio to the shared ring,
// waits until the proxy has counted it, then requests the stop. Nothing moves on the loop unless
// until() is waiting. Both tests judge by the facade's reuse decision and the number of sockets
// the proxy accepted.
constexpr std::int64_t kChunkSamples = 800;  // 50 ms at 16 kHz

// Each socket: a warm session and segment_done for each of its stops; the
// steps run in order, so `after_first_stop` waits for the first stop's.
test::FakeProxyScript warm_socket_script(std::vector<test::FakeProxyStep> after_first_stop = {}) {
  test::FakeProxyScript script = {test::on_config(test::send_json(test::session_created_frame(
      {{"warm_segments", true}, {"force_endpoint_policy", "hard_pause"}})))};
  // Each step waits for its own stop by count. Four stops are the limit per socket: a fifth would
  // get no segment_done, and the fixture keeps that wait open, so the press's run would not end.
  for (std::int64_t stop = 1; stop <= 4; ++stop) {
    test::FakeProxyStep done = test::on_vad_pause("stop", test::send_json(test::typed_frame("segment_done")));
    done.when.count = stop;
    script.push_back(done);
    // Placed between the first and second stop, giving config, stop 1, the extra steps, stops 2 to
    // 4. An extra step is therefore met only once the first press is over.
    if (stop == 1) script.insert(script.end(), after_first_stop.begin(), after_first_stop.end());
  }
  return script;
}

struct WarmOverProxy : ::testing::Test {
  WarmOverProxy() {
    ring.bind_loop(loop);
    // The wait for segment_done stays open until it comes; every other stop
    // wait ends at once.
    clock.hold_waits_of(SttStopTimings{}.warm_segment_done_timeout_s, [] { return false; });
  }
  // A failed ASSERT can leave a run in flight. Runs are cancelled and the pool is closed here,
  // while the loop can still be turned, because the coroutines use the ring and the pool, which
  // are destroyed after this body.
  ~WarmOverProxy() override {
    for (auto& press : presses) {
      if (press.task.valid() && !press.task.done()) press.task.cancel();
    }
    const base::TaskHandle closing =
        base::spawn_task(loop.get_executor(), "close", [this](base::CancelToken) { return pool.close_all(); });
    until([&] { return closing.done(); });
  }

  struct Press {
    std::string name;
    std::shared_ptr<PlainStreamingSttClient> client;
    std::shared_ptr<SttSegmentFacade> facade;
    base::TaskHandle task;
    std::vector<std::u32string> tokens;
  };

  // A press's own client, as the engine builds it, wrapped and run.
  Press& press(std::string name, std::string token = "tok-1", std::string channel = "stable") {
    presses.push_back(Press{name, nullptr, nullptr, {}, {}});
    Press& made = presses.back();
    SttClientConfig config;
    config.mode = SttMode::MISTRAL;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret(token);
    const std::size_t index = presses.size() - 1;
    // The index is fixed when the press is made, so text is credited to the press whose client
    // delivered it. The first test needs this to show that the second press's text did not reach
    // the first.
    config.on_token = [this, index](const SttToken& t) { presses[index].tokens.push_back(t.text); };
    SttClientServices services;
    services.monotonic_s = clock.monotonic();
    services.stop_sleep = clock.sleeper();
    // Ordinary sleeps end at once but still throw when cancelled; the waits of a stop go through
    // the scripted clock's sleeper instead.
    services.sleep = [](double, base::CancelToken t) -> boost::asio::awaitable<void> {
      t.throw_if_cancelled();
      co_return;
    };
    made.client = std::make_shared<PlainStreamingSttClient>(config, [&](SttClientConfig built) {
      return std::make_shared<MistralSttClient>(std::move(built), services);
    });
    made.client->request_warm_segments();
    made.client->set_session_id(name);
    made.client->set_build_info(channel);
    made.facade = std::make_shared<SttSegmentFacade>(made.client, pool);
    made.task = base::spawn_task(loop.get_executor(), "stt", [facade = made.facade, this](base::CancelToken t) {
      return facade->run(ring, t);
    });
    return made;
  }

  // Speaks into the press and stops it; true once its run has ended.
  bool speak_and_stop(Press& p, std::int64_t chunks) {
    EXPECT_TRUE(until([&] { return proxy.accepts() > 0 && connected(p); }));
    // The newest accepted socket is taken as this press's own. A reused socket does not raise the
    // count, so for a second press on the first socket this is still index 0.
    const std::size_t socket = proxy.accepts() - 1;
    // A reused socket already holds the earlier press's audio, so the wait below is for frames
    // beyond this baseline, not for a total.
    const std::int64_t before = audio_frames(socket);
    // The samples must not be zero: the first test tells speech from silence by looking for a
    // nonzero byte. Two chunks are 1600 samples, or 100 ms.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(chunks * kChunkSamples), 1000);
    ring.write(samples);
    EXPECT_TRUE(until([&] { return audio_frames(socket) >= before + chunks; }));
    // Requested only after the proxy has the audio, so the stop cannot overtake the speech that
    // the tests count.
    p.facade->request_stop();
    return until([&] { return p.task.done(); });
  }
  // The facade may have no connection yet just after the run was spawned, hence the null check
  // before the client is asked.
  bool connected(const Press& p) {
    const auto connection = p.facade->connection();
    return connection && connection->client()->warm_segments_active();
  }
  std::int64_t audio_frames(std::size_t socket) const {
    const auto connection = proxy.connection(socket);
    if (!connection) return -1;
    std::int64_t count = 0;
    for (const auto& frame : connection->frames) count += frame.text ? 0 : 1;
    return count;
  }
  bool until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // An io_context that ran out of work stays stopped, and run_for would return at once without
      // the restart. Slices of 2 ms let the condition be checked again even when the loop itself
      // has nothing to do.
      loop.restart();
      loop.run_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  test::FakeSttProxy proxy;
  boost::asio::io_context loop;
  audio::AudioRingBuffer ring;
  test::FakeStopClock clock;
  double pool_now = 100.0;
  WarmSttPool pool{loop.get_executor(), WarmReusePolicy{},
                   {[this] { return pool_now; }, [](double, std::function<void()>) -> std::unique_ptr<Cancellable> {
                      // The pool's timers drop their callback, so no socket is closed by a timer.
                      // Together with pool_now this leaves the idle limit to be noticed when the
                      // next press asks for the socket.
                      struct Never final : Cancellable {
                        void cancel() override {}
                      };
                      return std::make_unique<Never>();
                    }}};
  // A deque, because push_back leaves references to earlier elements valid: the tests still use
  // `first` after the second press was added. Declared last, so the presses are destroyed before
  // the pool, ring and loop.
  std::deque<Press> presses;
};

TEST_F(WarmOverProxy, TheSecondPressInTheWindowStreamsOnTheFirstPressesSocket) {
  proxy.add_script("mistral", warm_socket_script({test::on_frame_type(
                                  "segment_start", test::send_json(test::text_delta_frame(" second press")))}));

  Press& first = press("press-1");
  ASSERT_TRUE(speak_and_stop(first, 2));
  EXPECT_EQ(first.facade->reuse_decision(), "no_socket");
  ASSERT_TRUE(pool.current());
  EXPECT_TRUE(pool.current()->alive());
  const std::size_t first_frames = proxy.connection(0)->frames.size();

  Press& second = press("press-2");
  // The scripted text is sent only in answer to segment_start, so its arrival shows that the
  // second press has begun its segment before any of its speech is written.
  ASSERT_TRUE(until([&] { return !second.tokens.empty(); }));
  EXPECT_EQ(second.facade->reuse_decision(), "reused");
  EXPECT_EQ(second.tokens, std::vector<std::u32string>{U" second press"});
  EXPECT_TRUE(first.tokens.empty());
  ASSERT_TRUE(speak_and_stop(second, 3));
  EXPECT_EQ(proxy.accepts(), 1u);
  // segment_start with the new press's id, then its audio, on the one socket.
  const auto socket = *proxy.connection(0);
  std::size_t start = 0;
  while (start < socket.frames.size() && socket.frames[start].type() != "segment_start") ++start;
  // The search ends at frames.size() when no segment_start was sent, so this check reports that
  // case and also guards the two indexed reads below.
  ASSERT_LT(start + 1, socket.frames.size());
  EXPECT_GE(start, first_frames);
  EXPECT_EQ(socket.frames[start].json, (Json{{"type", "segment_start"}, {"session_id", "press-2"}}));
  EXPECT_FALSE(socket.frames[start + 1].text);
  // The second press's speech, all of it, after its segment_start.
  std::int64_t speech_after = 0;
  for (std::size_t i = start + 1; i < socket.frames.size(); ++i) {
    const auto& frame = socket.frames[i];
    if (!frame.text && frame.raw.find_first_not_of('\0') != std::string::npos) ++speech_after;
  }
  EXPECT_EQ(speech_after, 3);
}

TEST_F(WarmOverProxy, EveryOtherReasonOpensItsOwnSocket) {
  struct Case {
    const char* name;
    std::function<void(WarmOverProxy&)> between;
    std::string token;
    std::string channel;
    std::string_view reason;
  };
  // Each row changes one thing against a first press made with the defaults tok-1 and stable: the
  // channel, the token, or only the pool's clock, moved on by 15.5 seconds.
  const std::array cases{
      Case{"another configuration", [](WarmOverProxy&) {}, "tok-1", "beta", REUSE_CONFIG_CHANGED},
      Case{"another user's token", [](WarmOverProxy&) {}, "tok-2", "stable", REUSE_CONFIG_CHANGED},
      Case{"idle too long", [](WarmOverProxy& f) { f.pool_now += 15.5; }, "tok-1", "stable", REUSE_IDLE_EXPIRED},
  };
  proxy.add_script("mistral", warm_socket_script());
  std::size_t accepts = 0;
  for (const Case& c : cases) {
    Press& first = press(std::string("first ") + c.name);
    ASSERT_TRUE(speak_and_stop(first, 1)) << c.name;
    ASSERT_EQ(proxy.accepts(), ++accepts) << c.name;
    c.between(*this);
    Press& next = press(std::string("next ") + c.name, c.token, c.channel);
    ASSERT_TRUE(speak_and_stop(next, 1)) << c.name;
    EXPECT_EQ(next.facade->reuse_decision(), c.reason) << c.name;
    // Each case opens two sockets, so the counts run 1 and 2, then 3 and 4, then 5 and 6. Index
    // accepts - 2 is then the first press's socket, 0 in the first case.
    EXPECT_EQ(proxy.accepts(), ++accepts) << c.name;
    // The replaced socket was closed when the next press took its place.
    EXPECT_TRUE(until([&] { return proxy.connection(accepts - 2)->ended; })) << c.name;
    // Emptying the pool lets the next case's first press open a socket of its own, whatever this
    // case left behind.
    const base::TaskHandle closing =
        base::spawn_task(loop.get_executor(), "close", [this](base::CancelToken) { return pool.close_all(); });
    ASSERT_TRUE(until([&] { return closing.done(); })) << c.name;
  }
}

}  // namespace
}  // namespace corvane
