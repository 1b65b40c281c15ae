/*
 * Checks how a speech session moves from a primary provider client to a fallback, first over fakes
 * and then with real clients talking to a scripted proxy. In the fake tests, failures and leftover
 * audio are set on the children, run() spawns the client's task and polls the loop until nothing
 * is ready, and the test reads what the children recorded. In the proxy tests, session() plays one
 * whole session; its listener grants the routing lease that the next session() consults before it
 * builds its clients. Both fixtures bind the ring to their loop on construction, before a client
 * runs on it.
 */
#include "corvane/stt/stt_failover.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/assembly_stt_client.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/stt/stt_failover_plain_client.h"
#include "corvane/stt/stt_routing_lease.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/fakes/fake_warm_stt_client.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using test::FakeWarmSttClient;

constexpr std::string_view kLogger = "corvane.stt_failover";

// An unset, empty or unrecognised value leaves failover on. The off words are matched without
// regard to case or surrounding blanks, so " No " switches it off. Of the three modes tried, only
// ASSEMBLY has a fallback; the other two yield none whatever the switch says.
TEST(ResolveFailoverMode, TheSwitchIsOnUnlessSetOff) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  const std::array cases{
      Case{std::nullopt, true}, Case{"", true},      Case{"1", true},     Case{"true", true},
      Case{"maybe", true},      Case{"0", false},    Case{"false", false}, Case{" No ", false},
      Case{"n", false},         Case{"OFF", false},
  };
  for (const Case& c : cases) {
    const platform::env::ScopedEnv env{{std::string(STT_FAILOVER_ENABLED_ENV), c.value}};
    EXPECT_EQ(resolve_failover_mode(SttMode::ASSEMBLY), c.on ? std::optional(SttMode::MISTRAL) : std::nullopt)
        << c.value.value_or("<unset>");
    EXPECT_FALSE(resolve_failover_mode(SttMode::MISTRAL));
    EXPECT_FALSE(resolve_failover_mode(SttMode::ASSEMBLY_SYNC));
  }
}

// The four bytes are equal within a chunk and differ between chunks made from different values, so
// comparing lists of chunks also checks their order.
audio::SttChunk chunk(std::uint8_t byte) {
  audio::SttChunk out;
  out.pcm = std::vector<std::uint8_t>(4, byte);
  return out;
}

struct FailoverFixture : ::testing::Test {
  FailoverFixture() {
    ring.bind_loop(loop);
    // These handlers are set before make() builds the client. A test can therefore see whether a
    // child's failure still gets through to the engine, and the prefix tells which child reported
    // it.
    primary->set_on_terminal_failure([this](const SttFailure& failure) { engine_failures.push_back("primary:" + failure.code); });
    fallback->set_on_terminal_failure([this](const SttFailure& failure) { engine_failures.push_back("fallback:" + failure.code); });
  }

  std::unique_ptr<FailoverSttClient> make(std::optional<SttFailure> skip = std::nullopt) {
    FailoverSttClientOptions options;
    options.on_failover = [this](SttMode from, SttMode to, const SttFailure& failure) {
      listened.push_back({from, to, failure});
      // Records how often the fallback had run when the listener was called: 0 means the listener
      // came first, and the initial -1 means it was never called.
      fallback_runs_at_listener = fallback->runs;
      if (listener_throws) throw std::runtime_error("listener broke");
    };
    options.skip_primary = std::move(skip);
    return std::make_unique<FailoverSttClient>(primary, fallback, std::move(options));
  }

  // The task refers to the client by reference, so the caller must keep the client alive for as
  // long as the task can resume. On return the run has gone as far as it can without a further
  // event.
  base::TaskHandle run(FailoverSttClient& client) {
    base::TaskHandle task = base::spawn_task(loop.get_executor(), "stt",
                                             [&client, this](base::CancelToken token) { return client.run(ring, token); });
    settle();
    return task;
  }
  void settle() {
    // An io_context that has run out of work stays stopped, and poll() would then return without
    // running anything; restart() clears that state. poll() runs only what is ready and never
    // waits.
    loop.restart();
    loop.poll();
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& record : capture.records()) {
      // Filtered by logger as well as level, so a warning from another component cannot upset the
      // exact comparisons.
      if (record.logger == kLogger && record.level == base::log::Level::warning) out.push_back(record.message);
    }
    return out;
  }

  struct Switch {
    SttMode from;
    SttMode to;
    SttFailure failure;
  };
  // Declared ahead of the ring and the children, so it is destroyed after them.
  boost::asio::io_context loop;
  audio::AudioRingBuffer ring;
  std::shared_ptr<FakeWarmSttClient> primary = std::make_shared<FakeWarmSttClient>("primary");
  std::shared_ptr<FakeWarmSttClient> fallback = std::make_shared<FakeWarmSttClient>("fallback");
  std::vector<std::string> engine_failures;
  std::vector<Switch> listened;
  int fallback_runs_at_listener = -1;
  bool listener_throws = false;
  base::log::Capture capture;
  // In order: code, reason, detail, a flag, the number of attempts and the lease in seconds, which
  // is absent here. The expected warning text further down is built from these values.
  const SttFailure gave_up{"stt_upstream_error", "upstream_error", "provider refused", false, 2, std::nullopt};
};

TEST_F(FailoverFixture, APrimaryThatEndsNormallyNeverStartsTheFallback) {
  auto client = make();
  const base::TaskHandle task = run(*client);
  // This only lets the fake's run end; the loop has to be polled again before the client's task
  // can see it.
  primary->finish_run();
  settle();
  EXPECT_TRUE(task.done());
  EXPECT_EQ(fallback->runs, 0);
  EXPECT_FALSE(client->failed_over());
  EXPECT_EQ(client->active_mode(), SttMode::ASSEMBLY);
  EXPECT_TRUE(warnings().empty());
}

// The whole switch happens within the one call of run(): the primary fails, the fallback is
// prepared, the listener is told and the fallback starts.
TEST_F(FailoverFixture, ATerminalFailureMovesTheSessionAndItsUnconfirmedAudioToTheFallback) {
  primary->fail_run_with = gave_up;
  primary->unconfirmed = {chunk(1), chunk(2), chunk(3)};
  auto client = make();
  const base::TaskHandle task = run(*client);
  EXPECT_TRUE(client->failed_over());
  EXPECT_EQ(client->active_mode(), SttMode::MISTRAL);
  EXPECT_EQ(fallback->failover_from, "assembly");
  // The primary's unsent-to-a-transcript audio goes first, oldest first,
  // handed over before the fallback runs.
  EXPECT_EQ(fallback->seeded, primary->unconfirmed);
  // The exact list pins the order and shows that nothing else was called. Origin and audio have to
  // be in place before the run starts, since the fallback announces the one and sends the other.
  EXPECT_EQ(fallback->calls, (std::vector<std::string>{"set_failover_from", "seed", "run"}));
  ASSERT_EQ(listened.size(), 1u);
  EXPECT_EQ(listened[0].from, SttMode::ASSEMBLY);
  EXPECT_EQ(listened[0].to, SttMode::MISTRAL);
  EXPECT_EQ(listened[0].failure, gave_up);
  EXPECT_EQ(fallback_runs_at_listener, 0);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "STT failover ASSEMBLY -> MISTRAL after terminal failure code=stt_upstream_error "
                            "reason=upstream_error attempts=2 detail=provider refused"});
  // The engine hears of the primary's failure only through the listener.
  EXPECT_TRUE(engine_failures.empty());
  // After the switch the task follows the fallback, so it stays open until that child's run ends.
  EXPECT_FALSE(task.done());
  fallback->finish_run();
  settle();
  EXPECT_TRUE(task.done());
  EXPECT_FALSE(task.error());
}

TEST_F(FailoverFixture, AFailureAfterAStopIsDroppedWithoutFailover) {
  primary->fail_run_with = gave_up;
  auto client = make();
  // With the stop already requested, the primary's failure has no session left to rescue: no
  // switch, no listener call, no warning, and the task ends without starting the fallback.
  client->request_stop();
  const base::TaskHandle task = run(*client);
  EXPECT_TRUE(task.done());
  EXPECT_FALSE(client->failed_over());
  EXPECT_EQ(fallback->runs, 0);
  EXPECT_TRUE(listened.empty());
  EXPECT_TRUE(warnings().empty());
  EXPECT_TRUE(engine_failures.empty());
}

TEST_F(FailoverFixture, ALeaseVerdictSkipsThePrimaryFromTheStart) {
  const SttFailure lease{"stt_provider_shed", "routing_lease", "ASSEMBLY shed by routing policy; lease has 30s left",
                         false, 0, 30};
  // Shows that a skipped primary is not drained: it never ran, so its audio must not be seeded
  // into the fallback.
  primary->unconfirmed = {chunk(9)};
  auto client = make(lease);
  // The verdict takes effect at construction, so failed_over() and active_mode() already name the
  // fallback before any run.
  EXPECT_TRUE(client->failed_over());
  EXPECT_EQ(client->active_mode(), SttMode::MISTRAL);
  const base::TaskHandle task = run(*client);
  EXPECT_EQ(primary->runs, 0);
  EXPECT_EQ(fallback->runs, 1);
  EXPECT_TRUE(fallback->seeded.empty());
  // A skip is announced like a switch during a run, with the lease verdict as the failure.
  // Listener and log hear of it once, and only when the run starts.
  ASSERT_EQ(listened.size(), 1u);
  EXPECT_EQ(listened[0].failure, lease);
  EXPECT_EQ(warnings().size(), 1u);
  client->request_stop();
  settle();
  EXPECT_TRUE(task.done());
}

TEST_F(FailoverFixture, AStopBeforeTheRunEndsALeasedFallbackPromptly) {
  auto client = make(SttFailure{"stt_provider_shed", "routing_lease", "", false, 0, 5});
  // A stop goes to both children, not just the live one. The fallback's run is still entered once,
  // finds the stop already requested and returns without waiting.
  client->request_stop();
  EXPECT_TRUE(primary->stop_requested);
  EXPECT_TRUE(fallback->stop_requested);
  const base::TaskHandle task = run(*client);
  EXPECT_EQ(fallback->runs, 1);
  EXPECT_TRUE(task.done());
}

TEST_F(FailoverFixture, AListenerThatThrowsIsLoggedAndTheFallbackStillRuns) {
  primary->fail_run_with = gave_up;
  // The exception from the listener must stay inside the client: it becomes an error log entry and
  // does not keep the fallback from starting.
  listener_throws = true;
  auto client = make();
  run(*client);
  EXPECT_EQ(fallback->runs, 1);
  bool logged = false;
  for (const auto& record : capture.records()) {
    // rfind with position 0 matches only at the start, making this a prefix test; the rest of the
    // message is left open.
    logged |= record.level == base::log::Level::error && record.message.rfind("STT failover listener raised", 0) == 0;
  }
  EXPECT_TRUE(logged);
}

TEST_F(FailoverFixture, ErrorsOfThePrimaryRunEndTheRunWithoutFailover) {
  // An exception from the run is not a terminal failure. It ends the task as its error, and
  // neither the fallback nor the listener is involved.
  primary->throw_from_run = "socket code broke";
  auto client = make();
  const base::TaskHandle task = run(*client);
  ASSERT_TRUE(task.done());
  EXPECT_TRUE(task.error());
  EXPECT_EQ(fallback->runs, 0);
  EXPECT_TRUE(listened.empty());
}

TEST_F(FailoverFixture, TheFallbacksOwnFailureReachesTheEngineDirectly) {
  primary->fail_run_with = gave_up;
  fallback->fail_run_with = SttFailure{"stt_unreachable", "initial_connect", "", true, 1, std::nullopt};
  auto client = make();
  const base::TaskHandle task = run(*client);
  EXPECT_TRUE(task.done());
  // There is no second switch. The fallback's failure goes to the handler set on that child, while
  // the listener has heard only of the primary's.
  EXPECT_EQ(engine_failures, std::vector<std::string>{"fallback:stt_unreachable"});
  EXPECT_EQ(listened.size(), 1u);
}

TEST_F(FailoverFixture, SettersFanOutPrimaryFirstAndTheRestFollowsTheActiveChild) {
  auto client = make();
  client->set_session_id("s_9");
  client->set_build_info("beta");
  EXPECT_EQ(primary->calls, (std::vector<std::string>{"set_session_id:s_9", "set_build_info:beta"}));
  // Both children get the same settings in the same order while the primary is still live, so the
  // fallback needs no catching up when it takes over.
  EXPECT_EQ(fallback->calls, primary->calls);
  client->flush_holdback_on_stop();
  EXPECT_EQ(primary->calls.back(), "flush");
  // Each fake answers with its own name, so the text shows which child the request was routed to:
  // "primary" here, "fallback" after the switch.
  EXPECT_EQ(client->request_pre_inject(base::Json::object(), 1.0), (base::Json{{"text", "primary"}}));

  primary->fail_run_with = gave_up;
  run(*client);
  ASSERT_TRUE(client->failed_over());
  client->flush_holdback_on_stop();
  EXPECT_EQ(fallback->calls.back(), "flush");
  // The voice-activity worker reaches the live child from its own thread.
  std::thread worker([&] {
    client->report_vad_pause(PauseState::HARD_PAUSE);
    client->report_speech_started();
  });
  // Joining before the counters are read makes sure both reports have been delivered.
  worker.join();
  EXPECT_EQ(fallback->vad_reports.load(), 1);
  EXPECT_EQ(fallback->speech_reports.load(), 1);
  EXPECT_EQ(primary->vad_reports.load(), 0);
  EXPECT_EQ(client->request_pre_inject(base::Json::object(), 1.0), (base::Json{{"text", "fallback"}}));
  // Ends the fallback's run while the client is still alive, since the spawned task refers to it.
  fallback->finish_run();
  settle();
}

// Real provider clients against the scripted proxy, with the engine's use
// of the routing lease played by the test's listener: a failover whose
// failure carries a lease grants it, and each session start asks it for
// the verdict that skips the shed provider.
struct FailoverOverProxy : ::testing::Test {
  FailoverOverProxy() { ring.bind_loop(loop); }

  std::shared_ptr<PlainStreamingSttClient> plain(SttMode mode) {
    SttClientConfig config;
    config.mode = mode;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret("tok-1");
    config.on_terminal_failure = [this](const SttFailure& failure) { engine_failures.push_back(failure); };
    SttClientServices services;
    // Waits between attempts take no time here, so retries do not slow the test, but a cancelled
    // token still ends the wait with its exception.
    services.sleep = [](double, base::CancelToken token) -> boost::asio::awaitable<void> {
      token.throw_if_cancelled();
      co_return;
    };
    services.monotonic_s = stop_clock.monotonic();
    services.stop_sleep = stop_clock.sleeper();
    return std::make_shared<PlainStreamingSttClient>(config, [&](SttClientConfig built) {
      std::shared_ptr<BaseSttClient> client;
      if (mode == SttMode::ASSEMBLY) {
        client = std::make_shared<AssemblySttClient>(std::move(built), services);
      } else {
        client = std::make_shared<MistralSttClient>(std::move(built), services);
      }
      return client;
    });
  }

  // One session: runs until the fallback's socket is in (or the run ends),
  // then, after `while_fallback_runs`, stops it.
  void session(const std::function<void()>& while_fallback_runs = {}) {
    FailoverSttClientOptions options;
    options.primary_mode = SttMode::ASSEMBLY;
    options.fallback_mode = SttMode::MISTRAL;
    // Asked before the clients are built: a running lease yields the failure that skips the
    // primary, and otherwise the option stays empty and the primary is tried.
    options.skip_primary = lease.shed_failure_for(SttMode::ASSEMBLY);
    options.on_failover = [this](SttMode from, SttMode to, const SttFailure& failure) {
      listened.push_back(failure);
      // An absent lease and one of zero seconds both grant nothing. A skipped start passes through
      // here as well and grants the lease again with the seconds its verdict carries.
      if (failure.routing_lease_s && *failure.routing_lease_s != 0) {
        lease.grant(from, to, static_cast<double>(*failure.routing_lease_s));
      }
    };
    auto client = std::make_shared<FailoverSttClient>(plain(SttMode::ASSEMBLY), plain(SttMode::MISTRAL), options);
    client->set_session_id("s_" + std::to_string(++sessions));
    // The proxy keeps the connections of earlier sessions, so the count taken now is also the
    // index of this session's fallback connection.
    const std::size_t mistral_before = route_count("mistral");
    // The lambda owns a share of the client and so keeps it alive for the task.
    const base::TaskHandle task = base::spawn_task(loop.get_executor(), "stt", [client, this](base::CancelToken token) {
      return client->run(ring, token);
    });
    // A connection alone is not enough, because the tests read its first text frame. Waiting for
    // that frame as well avoids reading it too early.
    EXPECT_TRUE(until([&] {
      return task.done() || (route_count("mistral") > mistral_before && mistral_configured(mistral_before));
    }));
    if (while_fallback_runs) while_fallback_runs();
    client->request_stop();
    EXPECT_TRUE(until([&] { return task.done(); }));
  }

  // Drives the loop on the calling thread in slices of 2 ms, so the condition is checked again
  // between them. It gives up after ten seconds and returns the condition's last value, which lets
  // the caller's EXPECT_TRUE fail where a hang would otherwise follow.
  bool until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop.restart();
      loop.run_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  std::vector<test::FakeProxyConnection> route(std::string_view name) const {
    std::vector<test::FakeProxyConnection> out;
    for (const auto& connection : proxy.connections()) {
      if (connection.route == name) out.push_back(connection);
    }
    return out;
  }
  std::size_t route_count(std::string_view name) const { return route(name).size(); }
  bool mistral_configured(std::size_t index) const {
    // One snapshot serves both checks, so the size and the frames belong to the same moment.
    const auto connections = route("mistral");
    return connections.size() > index && !connections[index].texts().empty();
  }
  base::Json mistral_config(std::size_t index) const { return route("mistral").at(index).texts().at(0); }

  // Audio whose every sample differs from its neighbours', so a gap, a
  // repeat or a reordering shows.
  static std::vector<std::int16_t> numbered(std::int64_t first_chunk, std::int64_t chunks) {
    std::vector<std::int16_t> out;
    for (std::int64_t i = first_chunk * kChunkSamples; i < (first_chunk + chunks) * kChunkSamples; ++i) {
      out.push_back(static_cast<std::int16_t>((i * 7 + 1) & 0x7fff));
    }
    return out;
  }
  // Writes the low byte first whatever the host's byte order: 5601 is 0x15e1 and becomes e1, 15.
  static std::string bytes_of(const std::vector<std::int16_t>& samples) {
    std::string out;
    for (const std::int16_t sample : samples) {
      out.push_back(static_cast<char>(static_cast<std::uint16_t>(sample) & 0xff));
      out.push_back(static_cast<char>(static_cast<std::uint16_t>(sample) >> 8));
    }
    return out;
  }
  static constexpr std::int64_t kChunkSamples = 800;  // 50 ms at 16 kHz
  static constexpr std::int64_t kChunkBytes = 2 * kChunkSamples;

  test::FakeSttProxy proxy;
  boost::asio::io_context loop;
  audio::AudioRingBuffer ring;
  double now = 1000.0;
  // The lease reads the fixture's clock on each call, so a test moves time along by adding to now.
  SttRoutingLease lease{[this] { return now; }};
  // Every wait of a stop ends at once.
  test::FakeStopClock stop_clock;
  std::vector<SttFailure> listened;
  std::vector<SttFailure> engine_failures;
  int sessions = 0;
};

TEST_F(FailoverOverProxy, AShedIsLeasedSoTheNextSessionsOpenTheFallbackUntilTheLeaseEnds) {
  base::Json sticky = base::Json::object();
  sticky["sticky_s"] = 30;
  proxy.add_script("assembly", {test::on_config(test::send_json(test::session_created_frame())),
                                test::on_config(test::send_json(test::error_frame("stt_provider_shed", "policy", false,
                                                                                  "shed by operator", sticky)))});
  proxy.add_script("mistral", {test::on_config(test::send_json(test::session_created_frame()))});

  session();
  ASSERT_EQ(listened.size(), 1u);
  EXPECT_EQ(listened[0], (SttFailure{"stt_provider_shed", "policy", "shed by operator", false, 0, 30}));
  EXPECT_DOUBLE_EQ(lease.remaining_s(), 30.0);
  EXPECT_EQ(route_count("assembly"), 1u);
  ASSERT_EQ(route_count("mistral"), 1u);
  EXPECT_EQ(mistral_config(0).value("failover_from", ""), "assembly");
  EXPECT_TRUE(engine_failures.empty());

  // Of the 30 seconds 17.5 are left. The verdict carries 17 whole seconds and the listener grants
  // those again, so the lease now ends at 1029.5 and not at 1030.
  now += 12.5;
  session();
  // Inside the lease: no handshake with the shed provider at all.
  EXPECT_EQ(route_count("assembly"), 1u);
  ASSERT_EQ(route_count("mistral"), 2u);
  EXPECT_EQ(mistral_config(1).value("failover_from", ""), "assembly");
  ASSERT_EQ(listened.size(), 2u);
  EXPECT_EQ(listened[1].reason, "routing_lease");
  // The re-grant took the whole seconds left: never later than before.
  EXPECT_DOUBLE_EQ(lease.remaining_s(), 17.0);

  // This lands exactly on the end of the renewed lease, which no longer counts as running: the
  // primary is opened a second time.
  now += 17.0;
  session();
  EXPECT_EQ(route_count("assembly"), 2u);
  EXPECT_EQ(route_count("mistral"), 3u);
}

// One such refusal is not yet terminal: the client connects once more, and the second refusal
// gives up with attempts at 2. The error frame carries no sticky_s, so nothing is leased.
TEST_F(FailoverOverProxy, ANonRetryableRefusalTwiceFailsOverWithoutALease) {
  proxy.add_script("assembly", {test::on_config(test::send_json(
                                   test::error_frame("stt_upstream_unavailable", "upstream_gone", false, "gone")))});
  proxy.add_script("mistral", {test::on_config(test::send_json(test::session_created_frame()))});
  session();
  EXPECT_EQ(route_count("assembly"), 2u);
  ASSERT_EQ(listened.size(), 1u);
  EXPECT_EQ(listened[0].code, "stt_upstream_unavailable");
  EXPECT_EQ(listened[0].attempts, 2);
  EXPECT_EQ(lease.remaining_s(), 0.0);
  ASSERT_EQ(route_count("mistral"), 1u);
  EXPECT_EQ(mistral_config(0).value("failover_from", ""), "assembly");
  EXPECT_TRUE(engine_failures.empty());
}

TEST_F(FailoverOverProxy, TheFallbackSendsThePrimarysUnconfirmedAudioFirstThenTheLiveAudio) {
  // The primary's first socket takes two chunks and no transcript, then
  // refuses; each case's refusal is terminal in its own way.
  struct Case {
    const char* name;
    base::Json refusal;
    std::optional<base::Json> second_refusal;
    std::size_t primary_sockets;
  };
  base::Json sticky = base::Json::object();
  sticky["sticky_s"] = 30;
  const base::Json gone = test::error_frame("stt_upstream_unavailable", "upstream_gone", false, "gone");
  const std::array cases{
      Case{"not retryable, twice", gone, gone, 2},
      Case{"shed", test::error_frame("stt_provider_shed", "policy", false, "shed by operator", sticky), std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal is sent once 2 * 1600 = 3200 bytes have arrived. Both chunks have then reached
    // the primary without a transcript, and so both count as unconfirmed.
    proxy.add_script("assembly", {test::on_config(test::send_json(test::session_created_frame())),
                                  test::on_audio_bytes(2 * kChunkBytes, test::send_json(c.refusal))});
    if (c.second_refusal) proxy.add_script("assembly", {test::on_config(test::send_json(*c.second_refusal))});
    proxy.add_script("mistral", {test::on_config(test::send_json(test::session_created_frame()))});
    const std::size_t assembly_before = route_count("assembly");
    const std::size_t mistral_before = route_count("mistral");
    const std::size_t listened_before = listened.size();
    // Clears what the previous case left behind, so that this case's audio starts again with chunk
    // 0.
    ring.reset();
    ring.write(numbered(0, 2));
    // The third chunk is written only once the fallback is configured, which makes it live audio.
    // The session is stopped only after 4800 bytes have arrived, or the wait has run out.
    session([&] {
      ring.write(numbered(2, 1));
      EXPECT_TRUE(until([&] { return route("mistral").at(mistral_before).audio_bytes >= 3 * kChunkBytes; }));
    });
    EXPECT_EQ(route_count("assembly"), assembly_before + c.primary_sockets);
    EXPECT_EQ(route("assembly").at(assembly_before).audio(), bytes_of(numbered(0, 2)));
    ASSERT_EQ(route_count("mistral"), mistral_before + 1);
    const test::FakeProxyConnection fallback = route("mistral").at(mistral_before);
    EXPECT_EQ(mistral_config(mistral_before).value("failover_from", ""), "assembly");
    // The configuration first, then the primary's unconfirmed audio, then
    // the live audio: the ring's audio once, in order.
    ASSERT_TRUE(fallback.frames[0].text);
    ASSERT_GT(fallback.frames.size(), 1u);
    EXPECT_FALSE(fallback.frames[1].text);
    // Only the first three chunks are compared, so anything sent after them while stopping does
    // not matter.
    EXPECT_EQ(fallback.audio().substr(0, 3 * kChunkBytes), bytes_of(numbered(0, 3)));
    EXPECT_EQ(listened.size(), listened_before + 1);
    EXPECT_TRUE(engine_failures.empty());
    // Longer than the 30 seconds a shed is leased for, so a case that follows would open the
    // primary again.
    now += 60.0;
  }
}

}  // namespace
}  // namespace corvane
