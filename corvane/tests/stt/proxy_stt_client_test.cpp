// The recognition client against the scripted proxy over loopback TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/utf.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/config/tls.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/latency_rows.h"
#include "corvane/tests/support/run_loop_until.h"
#include "corvane/tests/support/test_certificates.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::FakeProxyHandshake;
using test::FakeProxyScript;
using test::FakeSttProxy;
using test::Issued;

// Scripts trigger on multiples of the chunk size and the assertions slice audio at those
// multiples, so this count and the byte count below must change together: 800 samples of two bytes
// each make 1600 bytes.
constexpr std::int64_t kChunkSamples = 800;  // 50 ms at 16 kHz
constexpr std::int64_t kChunkBytes = 1600;

// A root made for the test and the leaves it signs.
struct TestPki {
  // The initialisers run in declaration order and the leaves take a pointer to the root that signs
  // them, so each root has to stay above its leaves. Moving `ca` below `loopback` would sign with
  // an object not yet constructed.
  Issued ca = test::issue("Stt Test Root", nullptr, true);
  Issued loopback = test::issue("127.0.0.1", &ca, false, "IP:127.0.0.1,DNS:localhost");
  // The chain is good here and only the name is wrong, since the tests connect to 127.0.0.1.
  // `untrusted` is the reverse, with the right name under a root the client is not given, so each
  // leaf fails exactly one of the two checks.
  Issued wrong_name = test::issue("elsewhere.test", &ca, false, "DNS:elsewhere.test");
  Issued stranger_ca = test::issue("Stranger Root", nullptr, true);
  Issued untrusted = test::issue("127.0.0.1", &stranger_ca, false, "IP:127.0.0.1");
};

// The certificates are made on the first call and shared by the tests that follow in the same
// process. Initialisation of a function-local static is thread-safe in C++, so callers need no
// lock.
const TestPki& pki() {
  static const TestPki made;
  return made;
}

test::FakeSttProxyOptions serving(const Issued& leaf) {
  return {test::pem_of(leaf.cert.get()), test::key_pem_of(leaf.key.get())};
}

// Audio whose every sample differs from its neighbours', so a gap, a repeat
// or a reordering shows.
std::vector<std::int16_t> numbered_samples(std::int64_t first, std::int64_t count) {
  // Neighbours differ by 7 and the mask keeps values within a non-negative int16. Sample 0 is 1,
  // sample 1 is 8 and sample 800 is 5601. As 7 is odd, the sequence repeats only after 32768
  // samples, about 41 chunks, far more than one test writes in a row.
  std::vector<std::int16_t> out;
  for (std::int64_t i = first; i < first + count; ++i) out.push_back(static_cast<std::int16_t>((i * 7 + 1) & 0x7fff));
  return out;
}

// Gives the little-endian PCM bytes that are expected on the socket, low byte first: 5601 (0x15E1)
// becomes E1 15. Going through uint16 keeps the shift free of sign extension for negative samples.
std::string as_bytes(const std::vector<std::int16_t>& samples) {
  std::string out;
  for (std::int16_t s : samples) {
    out.push_back(static_cast<char>(static_cast<std::uint16_t>(s) & 0xff));
    out.push_back(static_cast<char>(static_cast<std::uint16_t>(s) >> 8));
  }
  return out;
}

class SttClientOverProxy : public ::testing::Test {
 protected:
  // The constructor body runs after the members exist, so `io_` is ready to be bound although it
  // is declared after `proxy_`.
  SttClientOverProxy() : proxy_(serving(pki().loopback)) { ring_.bind_loop(io_); }

  // Builds services under which back-off costs no real time and jitter is fixed, while TLS and the
  // sockets stay real. The lambdas capture the fixture, so a client made from them must not run
  // after the fixture is gone.
  SttClientServices services() {
    SttClientServices services;
    // This clock stands still except when `stop_sleep` below moves it, so what the client derives
    // from it does not depend on how busy the machine is.
    services.monotonic_s = [this] { return now_s_; };
    services.sleep = [this](double seconds, base::CancelToken token) -> asio::awaitable<void> {
      // The wait is recorded before the cancellation check, so `waits_` also holds one that was
      // cancelled at its start. The coroutine then returns at once, which lets a run with several
      // back-offs finish without sleeping.
      waits_.push_back(seconds);
      token.throw_if_cancelled();
      co_return;
    };
    // A draw of one half fixes the jitter at the middle of its range, so the budget test can
    // compare waits with exact numbers.
    services.unit_draw = [] { return 0.5; };
    services.tls_context = [] {
      // The test root is added to the platform's roots. `stranger_ca` is left out, which is what
      // makes the `untrusted` leaf untrusted.
      auto context = create_client_ssl_context(HostTrust::platform_defaults);
      context->add_trusted_pem(test::pem_of(pki().ca.cert.get()));
      return context;
    };
    // These tests are about the connection; the stop's own tests pad and
    // drain.
    services.stop_sleep = [this](double seconds, base::CancelToken token) -> asio::awaitable<void> {
      token.throw_if_cancelled();
      // Time moves by as much as was asked for, so a stop loop that measures its limit on
      // `monotonic_s` sees progress although nothing sleeps. Without this line such a loop would
      // see the same time on each pass.
      now_s_ += seconds;
      co_return;
    };
    // With no silence pad and no drain time, a stop adds no padding to the audio that the tests
    // compare byte for byte.
    services.stop.stop_silence_pad_s = 0.0;
    services.stop.drain_timeout_s = 0.0;
    return services;
  }

  // Wires a client to the fixture's vectors. An empty `url` means the fixture's own proxy, so a
  // test that needs a client with no URL at all has to build its config itself. The vectors have
  // no lock: the callbacks must run on the thread that runs `io_`.
  std::shared_ptr<MistralSttClient> make_client(std::string url = {}, SttClientServices with = {}) {
    // A missing TLS context is read as "no services given" and replaces the whole argument, other
    // settings included. Tests that change one service therefore start from `services()` and edit
    // the copy.
    if (!with.tls_context) with = services();
    SttClientConfig config;
    config.mode = SttMode::MISTRAL;
    config.ws_url = url.empty() ? proxy_.url() : url;
    config.auth_token = base::Secret("tok-1");
    config.on_token = [this](const SttToken& token) { tokens_.push_back(token); };
    config.on_status = [this](const SttStatus& status) { statuses_.push_back(status); };
    config.on_terminal_failure = [this](const SttFailure& failure) { failures_.push_back(failure); };
    auto client = std::make_shared<MistralSttClient>(config, with);
    client->set_session_id("sess-7");
    return client;
  }

  // Spawns the run on `io_`; it makes progress only while a test pumps the loop through `until`.
  // The handle of an earlier run is overwritten, so that run has to have ended first. The lambda
  // shares ownership of the client but holds only a pointer to the ring.
  void start(const std::shared_ptr<MistralSttClient>& client) {
    task_ = base::spawn_task(io_.get_executor(), "stt",
                             [client, ring = &ring_](base::CancelToken t) { return client->run(*ring, std::move(t)); });
  }

  // Runs the client's loop in short slices until `done` holds (bounded):
  // much of what the tests wait for changes on the proxy's thread, which
  // never wakes this loop.
  bool until(const std::function<bool()>& done) { return test::run_loop_until(io_, done); }
  // False means the bounded wait ran out before the task finished, so callers assert on it before
  // they read `task_.error()` or `task_.cancelled()`.
  bool run_ended() { return until([&] { return task_.done(); }); }

  // Chunk numbers map to fixed sample positions, so separate writes join into one sequence:
  // `write_chunks(0, 6)` covers samples 0 to 4799 and `write_chunks(6, 4)` goes on from 4800 to
  // 7999.
  void write_chunks(std::int64_t first_chunk, std::int64_t chunks) {
    const auto samples = numbered_samples(first_chunk * kChunkSamples, chunks * kChunkSamples);
    ring_.write(samples);
  }
  std::size_t accepts() const { return proxy_.accepts(); }
  // Gives an empty record while the connection does not exist yet, so a wait can poll
  // `conn(1).frames` before the second socket is accepted. It returns a snapshot by value, and a
  // later state needs another call.
  test::FakeProxyConnection conn(std::size_t index) const { return proxy_.connection(index).value_or(test::FakeProxyConnection{}); }

  FakeSttProxy proxy_;
  // Declared before `ring_` and `task_`, which both refer to the loop. Members are destroyed in
  // reverse order, so the loop outlives them.
  asio::io_context io_;
  audio::AudioRingBuffer ring_;
  base::TaskHandle task_;
  double now_s_ = 100.0;
  std::vector<double> waits_;
  std::vector<SttToken> tokens_;
  std::vector<SttStatus> statuses_;
  std::vector<SttFailure> failures_;
};

using test::after_delay;
using test::close_socket;
using test::drop_socket;
using test::on_audio_bytes;
using test::on_config;
using test::on_frame_type;
using test::send_json;
using test::session_created_frame;
using test::text_delta_frame;


// The first socket stays up until a chunk of audio arrives, which lets the test choose the moment
// of the reconnect and swap the token before it.
TEST_F(SttClientOverProxy, BearerHeaderOnlyOnTheRewrittenPathAndARefreshedTokenOnTheNextAttempt) {
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame())),
                                on_audio_bytes(kChunkBytes, close_socket(1011))});
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  auto client = make_client(proxy_.url("/v1/tarvik/dareduziv/ws/stt"));
  start(client);
  ASSERT_TRUE(until([&] { return !conn(0).frames.empty(); }));
  // The token has to change before the chunk is written. The chunk makes the proxy close with
  // 1011, and the reconnect after that is the attempt that must carry tok-2.
  client->set_auth_token(base::Secret("tok-2"));
  write_chunks(0, 1);
  ASSERT_TRUE(until([&] { return !conn(1).frames.empty(); }));
  client->request_stop();
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(task_.error(), nullptr);

  const auto first = conn(0);
  EXPECT_EQ(first.target, "/v1/tarvik/dareduziv/ws/stt");
  EXPECT_EQ(first.header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(conn(1).header("Authorization"), "Bearer tok-2");
  std::vector<std::string> names;
  for (const auto& [name, value] : first.headers) names.push_back(name);
  // Header order is not under test, so the names are sorted. The comparison still covers the full
  // set, so an additional header sent by the client fails it.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Authorization", "Connection", "Host", "Sec-WebSocket-Key",
                                             "Sec-WebSocket-Version", "Upgrade"}));
  EXPECT_TRUE(failures_.empty());

  // A configured URL without the shared ending keeps it whole and gets the
  // socket path appended.
  auto elsewhere = make_client(proxy_.url("/v2/dictation"));
  start(elsewhere);
  // The same proxy serves this client, so its socket is the third connection, at index 2.
  ASSERT_TRUE(until([&] { return !conn(2).frames.empty(); }));
  elsewhere->request_stop();
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(conn(2).target, "/v2/dictation/ws/stt");
}

TEST(SttClientCertificates, AWrongNameOrAnUntrustedChainIsRefusedBeforeAnythingIsSent) {
  // Each leaf gets a proxy, loop and ring of its own, so the failure and the counters belong to
  // one certificate.
  for (const Issued* leaf : {&pki().wrong_name, &pki().untrusted}) {
    FakeSttProxy proxy(serving(*leaf));
    asio::io_context io;
    audio::AudioRingBuffer ring;
    ring.bind_loop(io);
    std::vector<SttFailure> failures;
    SttClientConfig config;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret("tok-1");
    config.on_terminal_failure = [&](const SttFailure& failure) { failures.push_back(failure); };
    SttClientServices services;
    // Returns at once, so a retry by the client would cost no time. The single failure is expected
    // to come from the initial connect.
    services.sleep = [](double, base::CancelToken) -> asio::awaitable<void> { co_return; };
    services.tls_context = [] {
      auto context = create_client_ssl_context(HostTrust::platform_defaults);
      context->add_trusted_pem(test::pem_of(pki().ca.cert.get()));
      return context;
    };
    auto client = std::make_shared<MistralSttClient>(config, services);
    // Four chunks are waiting before the run starts, so there is audio that could leak if the
    // client sent something before it had checked the certificate.
    ring.write(numbered_samples(0, 4 * kChunkSamples));
    const base::TaskHandle task = base::spawn_task(
        io.get_executor(), "stt", [client, &ring](base::CancelToken t) { return client->run(ring, std::move(t)); });
    ASSERT_TRUE(test::run_loop_until(io, [&] { return task.done(); }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, "stt_unreachable");
    EXPECT_EQ(failures[0].reason, "initial_connect");
    // `rfind` with position 0 matches only at the start, so this is a prefix test. What follows
    // the prefix is left open and is printed when the test fails.
    EXPECT_EQ(failures[0].detail.rfind("tls_error: ", 0), 0u) << failures[0].detail;
    EXPECT_EQ(proxy.accepts(), 0u);
    EXPECT_TRUE(proxy.connections().empty());
    // The proxy counts the failed handshake on its own thread and may do so after the client's run
    // has ended, so the count is waited for instead of read once.
    EXPECT_TRUE(proxy.wait_until([](const FakeSttProxy& p) { return p.tls_failures() == 1; }));
  }
}

// Two sockets are compared: the first must carry `failover_from`, and the second, opened after a
// session had been created, must not.
TEST_F(SttClientOverProxy, ConfigurationFirstInKeyOrderAndTheFailoverMarkOnlyUntilTheFirstSession) {
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame())),
                                on_audio_bytes(kChunkBytes, close_socket(1011))});
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  auto client = make_client();
  client->set_build_info("beta");
  // The spaces and capitals are deliberate input: the configuration frame must carry the name
  // trimmed and in lower case, as checked below.
  client->set_failover_from("  ASSEMBLY ");
  // Written before the start, so the first session finds its chunk in the ring. That chunk
  // triggers the close, and with it the second configuration frame.
  write_chunks(0, 1);
  start(client);
  ASSERT_TRUE(until([&] { return !conn(1).frames.empty(); }));
  client->request_stop();
  ASSERT_TRUE(run_ended());

  for (std::size_t index : {0u, 1u}) {
    const auto record = conn(index);
    ASSERT_FALSE(record.frames.empty());
    ASSERT_TRUE(record.frames[0].text && record.frames[0].json) << index;
    const base::Json& config = *record.frames[0].json;
    std::vector<std::string> keys;
    for (const auto& item : config.items()) keys.push_back(item.key());
    // The expected list is not alphabetical, so the comparison depends on the JSON type keeping
    // the order in which keys arrived. It checks the order on the wire as well as the set of keys.
    std::vector<std::string> expected{"model", "sample_rate", "target_streaming_delay_ms", "session_id",
                                      "build_channel", "client_source", "capabilities"};
    if (index == 0) expected.push_back("failover_from");
    EXPECT_EQ(keys, expected) << index;
    EXPECT_EQ(config["session_id"], "sess-7");
    EXPECT_EQ(config["build_channel"], "beta");
    if (index == 0) {
      EXPECT_EQ(config["failover_from"], "assembly");
    }
  }
}

TEST_F(SttClientOverProxy, AudioFramesAreTheRingsAudioWithAShortTailPaddedToFiftyMilliseconds) {
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  auto client = make_client();
  start(client);
  write_chunks(0, 2);
  // 160 samples are 10 ms, a fifth of a chunk. To fill a 1600-byte frame the client has to add
  // 1280 zero bytes.
  const auto tail = numbered_samples(2 * kChunkSamples, 160);  // 320 bytes
  // The flush lets the partial chunk out at the write that follows.
  ring_.request_stt_tail_flush();
  ring_.write(tail);
  // Reaching 4800 bytes already needs the padding: two full chunks and the bare tail would make
  // only 3520.
  ASSERT_TRUE(until([&] { return conn(0).audio_bytes >= 3 * kChunkBytes; }));
  client->request_stop();
  ASSERT_TRUE(run_ended());

  const auto record = conn(0);
  std::vector<std::int64_t> sizes, offsets;
  for (const auto& frame : record.frames) {
    // Text frames are left out of the sizes and offsets. The first audio frame is expected at
    // offset 0 although the configuration went ahead of it, so `socket_offset` counts audio bytes
    // alone.
    if (frame.text) continue;
    sizes.push_back(static_cast<std::int64_t>(frame.raw.size()));
    offsets.push_back(frame.socket_offset);
  }
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{kChunkBytes, kChunkBytes, kChunkBytes}));
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, kChunkBytes, 2 * kChunkBytes}));
  const std::string expected =
      as_bytes(numbered_samples(0, 2 * kChunkSamples)) + as_bytes(tail) + std::string(kChunkBytes - 320, '\0');
  EXPECT_EQ(record.audio(), expected);
  EXPECT_TRUE(record.frames.front().text);
  // The stop closes the socket with a close handshake.
  EXPECT_TRUE(proxy_.wait_until([](const FakeSttProxy& p) { return p.connection(0)->ended; }));
  // 1000 is the normal closure code of the WebSocket protocol. The wait for `ended` comes first
  // because the close is seen on the proxy's thread.
  EXPECT_EQ(conn(0).close_code, 1000);
}

TEST_F(SttClientOverProxy, HandedOverAudioGoesAheadOfTheLiveAudioAndAgainAfterADropUntilATranscriptConfirmsIt) {
  // The first socket drops once the handed-over audio and one live chunk
  // are in; the second's transcript confirms everything once one more
  // live chunk follows the replay.
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame())),
                                on_audio_bytes(3 * kChunkBytes, drop_socket())});
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame())),
                                on_audio_bytes(4 * kChunkBytes, send_json(text_delta_frame("heard")))});
  // The handed-over audio takes chunks 50 and 51 and the live audio starts at chunk 0. Their
  // sample values differ, so a swap of the two shows in the byte comparison.
  const std::string handed_bytes = as_bytes(numbered_samples(50 * kChunkSamples, 2 * kChunkSamples));
  std::vector<audio::SttChunk> handed(2);
  for (std::size_t i = 0; i < handed.size(); ++i) {
    // Cuts the joined bytes back into 1600-byte chunks: bytes 0 to 1599 for the first and 1600 to
    // 3199 for the second.
    const auto first = handed_bytes.begin() + static_cast<std::ptrdiff_t>(i) * kChunkBytes;
    handed[i].pcm.assign(first, first + kChunkBytes);
  }
  const auto joined = [](const std::vector<audio::SttChunk>& chunks) {
    std::string out;
    for (const audio::SttChunk& chunk : chunks) out.append(chunk.pcm.begin(), chunk.pcm.end());
    return out;
  };
  auto client = make_client();
  // Seeding comes before the start, so the handed-over chunks are already in place when the first
  // socket opens and can go ahead of the ring's audio.
  client->seed_unconfirmed_audio(handed);
  start(client);
  write_chunks(0, 1);
  // The second socket has the replay of three chunks but its script answers only at four. Nothing
  // has been confirmed at this point, which makes it the moment to check what the client still
  // holds.
  ASSERT_TRUE(until([&] { return accepts() == 2 && conn(1).audio_bytes >= 3 * kChunkBytes; }));
  const std::string first_live = as_bytes(numbered_samples(0, kChunkSamples));
  EXPECT_EQ(conn(0).audio(), handed_bytes + first_live);
  // A replay confirms nothing: the chunks have been sent twice and are still held, so a further
  // drop could send them again.
  EXPECT_EQ(joined(client->unconfirmed_audio()), handed_bytes + first_live);
  // The fourth chunk brings the socket to 6400 bytes and releases the transcript, after which the
  // list of unconfirmed audio must be empty.
  write_chunks(1, 1);
  ASSERT_TRUE(until([&] { return tokens_.size() == 1; }));
  EXPECT_TRUE(client->unconfirmed_audio().empty());
  client->request_stop();
  ASSERT_TRUE(run_ended());
  // Only the first four chunks are compared, so what the stop may still send has no influence on
  // the result.
  EXPECT_EQ(conn(1).audio().substr(0, 4 * kChunkBytes), handed_bytes + as_bytes(numbered_samples(0, 2 * kChunkSamples)));
  EXPECT_TRUE(failures_.empty());
}

TEST_F(SttClientOverProxy, AReconnectReplaysTheUnconfirmedAudioOldestFirstThenLiveWithNoGapOrRepeat) {
  // The transcript on the first socket confirms its first 100 ms (two
  // chunks) and the socket closes; the next attempt fails, refused or
  // dropped once the replay is under way; the one after gets a session.
  struct Case {
    std::string name;
    bool refuse_second = false;
  };
  // The failing attempt is tried both ways because a refusal ends in the handshake while a drop
  // comes after audio has gone out. A client that counted replayed audio as delivered would pass
  // the first case and lose chunks in the second.
  for (const Case& c : {Case{"refused_attempt", true}, Case{"dropped_attempt", false}}) {
    SCOPED_TRACE(c.name);
    FakeSttProxy proxy(serving(pki().loopback));
    proxy.add_script("mistral",
                     {on_config(send_json(session_created_frame())),
                      on_audio_bytes(4 * kChunkBytes, send_json(text_delta_frame("hello", {{"turn_audio_ms", 100}}))),
                      on_audio_bytes(4 * kChunkBytes, close_socket(1011))});
    if (c.refuse_second) {
      proxy.set_handshakes({{FakeProxyHandshake::Kind::accept}, {FakeProxyHandshake::Kind::refuse, 503}});
    } else {
      // This script sends no session frame, so the socket opens and takes audio without the client
      // reporting "connected". That is why the attempt number goes on to 2 in the statuses below.
      proxy.add_script("mistral", {on_audio_bytes(kChunkBytes, close_socket(1011))});
    }
    proxy.add_script("mistral", {on_config(send_json(session_created_frame())),
                                 on_audio_bytes(kChunkBytes, send_json(text_delta_frame(" there")))});
    // A refused attempt leaves no connection record, so the final socket is at index 1 there and
    // at index 2 after a drop. `tcp_accepts` counts both kinds, hence three in either case.
    const std::size_t last = c.refuse_second ? 1 : 2;
    tokens_.clear();
    statuses_.clear();
    failures_.clear();
    auto client = make_client(proxy.url());
    write_chunks(0, 6);
    start(client);
    const auto record = [&](std::size_t index) {
      return proxy.connection(index).value_or(test::FakeProxyConnection{});
    };
    ASSERT_TRUE(until([&] { return proxy.accepts() == last + 1 && !record(last).frames.empty(); }));
    write_chunks(6, 4);
    ASSERT_TRUE(until([&] { return tokens_.size() == 2; }));
    // Every chunk of the ring has reached the last socket (a gap never
    // gets there, a repeat shows below) before the stop, so the outcome
    // does not hang on how much the stop's drain sends on a loaded machine.
    ASSERT_TRUE(until([&] { return 2 * kChunkBytes + record(last).audio_bytes >= 10 * kChunkBytes; }));
    client->request_stop();
    ASSERT_TRUE(run_ended());

    EXPECT_EQ(proxy.tcp_accepts(), 3u);
    // What the first socket's transcript confirmed, then everything the
    // last socket got, is the ring's audio exactly.
    const std::string rebuilt = record(0).audio().substr(0, 2 * kChunkBytes) + record(last).audio();
    EXPECT_EQ(rebuilt, as_bytes(numbered_samples(0, 10 * kChunkSamples)));

    ASSERT_EQ(tokens_.size(), 2u);
    EXPECT_EQ(tokens_[0].text, U"hello");
    EXPECT_EQ(tokens_[0].connection, 1);
    // In the dropped case this session runs on the third socket and its number is still 2, so a
    // socket that got no session does not raise the count.
    EXPECT_EQ(tokens_[1].connection, 2);
    for (const SttToken& token : tokens_) {
      EXPECT_EQ(token.session_id, "sess-7");
      EXPECT_FALSE(token.is_final);
    }
    std::vector<std::pair<std::string, std::int64_t>> states;
    for (const SttStatus& status : statuses_) states.emplace_back(status.state, status.attempt);
    // The attempt number rises over failures in a row and is back at 0 once a session exists.
    EXPECT_EQ(states, (std::vector<std::pair<std::string, std::int64_t>>{{"connecting", 0},
                                                                         {"connected", 0},
                                                                         {"reconnecting", 1},
                                                                         {"reconnecting", 2},
                                                                         {"connected", 0}}));
    EXPECT_TRUE(failures_.empty());
    // The next case writes from chunk 0 again, so audio left from this one would come ahead of it
    // and break the comparison.
    ring_.reset();
  }
}

TEST_F(SttClientOverProxy, AMissingOrUnopenableProxyIsOneTerminalNotConfiguredFailureWithNoSocket) {
  FakeSttProxy plain;  // ws, for the loopback case
  // Keeps the port and path of a proxy that really listens and changes only the scheme. A client
  // that ignored the scheme would reach the proxy and raise its count.
  const std::string tls_path = proxy_.url().substr(std::string("wss").size());  // "://127.0.0.1:<port>/…"
  struct Case {
    std::string name;
    std::string url;
    std::string token;
    std::string reason;  // empty: connects
  };
  const std::vector<Case> cases{
      {"no_url", "", "tok-1", "missing_url_or_token"},
      {"no_token", proxy_.url(), "", "missing_url_or_token"},
      {"https", "https" + tls_path, "tok-1", "unsupported_url"},
      {"plain_ws_to_a_remote_host", "ws://proxy.example.test/v1/ws/stt", "tok-1", "unsupported_url"},
      {"unknown_scheme", "ftp" + tls_path, "tok-1", "unsupported_url"},
      {"upper_case_wss", "WSS" + tls_path, "tok-1", ""},
      {"plain_ws_to_loopback", plain.url(), "tok-1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both proxies serve the whole table and their counters keep growing, so each case compares
    // with the value at its start.
    const std::size_t before = proxy_.tcp_accepts() + plain.tcp_accepts();
    statuses_.clear();
    failures_.clear();
    // The config is built by hand because `make_client` would replace the empty URL of the first
    // case with the proxy's.
    SttClientConfig config;
    config.ws_url = c.url;
    config.auth_token = base::Secret(c.token);
    config.on_status = [this](const SttStatus& status) { statuses_.push_back(status); };
    config.on_terminal_failure = [this](const SttFailure& failure) { failures_.push_back(failure); };
    auto client = std::make_shared<MistralSttClient>(config, services());
    start(client);
    if (c.reason.empty()) {
      // Cases with an empty `reason` must open one TCP connection. The run is stopped as soon as a
      // status shows it is under way, since only the acceptance of the URL matters here.
      ASSERT_TRUE(until([&] { return proxy_.tcp_accepts() + plain.tcp_accepts() == before + 1; }));
      ASSERT_TRUE(until([&] { return !statuses_.empty(); }));
      client->request_stop();
      ASSERT_TRUE(run_ended());
      EXPECT_TRUE(failures_.empty());
      continue;
    }
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(task_.error(), nullptr);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].code, "stt_not_configured");
    EXPECT_EQ(failures_[0].reason, c.reason);
    EXPECT_FALSE(failures_[0].retryable);
    // No attempt is counted and no "connecting" status goes out: the configuration is judged
    // before a connection is tried.
    EXPECT_EQ(failures_[0].attempts, 0);
    EXPECT_TRUE(statuses_.empty());
    EXPECT_EQ(proxy_.tcp_accepts() + plain.tcp_accepts(), before);
  }
}

TEST_F(SttClientOverProxy, AStopFromAnotherThreadClosesTheSocketOnTheLoopAndEndsTheRun) {
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  auto client = make_client();
  start(client);
  ASSERT_TRUE(until([&] { return !statuses_.empty() && statuses_.back().state == "connected"; }));
  // The thread is joined while nobody runs the loop, so both calls have to return without waiting
  // for it. The socket is closed later, when `run_ended` pumps the loop.
  std::thread([client] {
    client->set_auth_token(base::Secret("tok-2"));
    client->request_stop();
  }).join();
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(task_.error(), nullptr);
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(proxy_.wait_until([](const FakeSttProxy& p) { return p.connection(0)->ended; }));
  EXPECT_EQ(conn(0).close_code, 1000);
  // The new token alone must not cause a reconnect, as it only matters for a later attempt.
  EXPECT_EQ(proxy_.accepts(), 1u);
}

TEST_F(SttClientOverProxy, AHungOrDroppedHandshakeFailsTheFirstConnectWithinTheOpeningLimit) {
  struct Case {
    FakeProxyHandshake::Kind verdict;
    std::string detail_start;
  };
  // The two verdicts differ in what ends the wait: a hung handshake needs the client's own time
  // limit, a dropped one ends by an event on the socket. The detail prefix tells them apart under
  // the same code and reason.
  for (const Case& c : {Case{FakeProxyHandshake::Kind::hang, "timeout: "},
                        Case{FakeProxyHandshake::Kind::drop, "connection_error: "}}) {
    FakeSttProxy proxy(serving(pki().loopback));
    proxy.set_handshakes({{c.verdict}});
    failures_.clear();
    SttClientServices with = services();
    // Only the hung handshake waits for the limit; a dropped one ends on
    // the drop, however slowly a busy machine gets there.
    if (c.verdict == FakeProxyHandshake::Kind::hang) with.limits.open_timeout = 300ms;
    auto client = make_client(proxy.url(), with);
    start(client);
    ASSERT_TRUE(run_ended());
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].code, "stt_unreachable");
    EXPECT_EQ(failures_[0].reason, "initial_connect");
    EXPECT_EQ(failures_[0].detail.rfind(c.detail_start, 0), 0u) << failures_[0].detail;
    EXPECT_EQ(proxy.accepts(), 0u);
  }
}

struct BudgetCase {
  std::string name;
  std::vector<FakeProxyHandshake> handshakes;
  std::vector<FakeProxyScript> scripts;
  // The run is stopped once this many tokens arrived; it must end by itself
  // when 0.
  std::size_t stop_after_tokens = 0;
  // WebSocket connections the proxy accepted, reconnects included. A refused handshake is not
  // counted, so `initial_refusal` expects 0.
  std::size_t accepts = 0;
  std::optional<SttFailure> failure;
  std::vector<SttStatus> statuses;
  // These are the delays before jitter. In `five_drops` each is 1.8 times the one before: 0.8,
  // 1.44, 2.592 and 4.6656. Five attempts have only four waits between them, as no wait follows
  // the last failure.
  std::vector<double> delays_s;  // the deterministic back-off before each wait
  // Each reconnect's latency row, as "reason/source".
  std::vector<std::string> reconnect_rows = {};
};

std::vector<BudgetCase> budget_cases() {
  using test::error_frame;
  using test::typed_frame;
  const auto created = on_config(send_json(session_created_frame()));
  // Used without `created` for the later sockets of `five_drops`, so no new session clears the
  // failure count. The proxy has two scripts there for five connections and goes on using the last
  // one.
  const auto closes = on_config(close_socket(1011));
  // Not retryable, and still one reconnect is expected: the run ends when the second socket brings
  // the same error. `stt_provider_shed` differs, as it ends the run on the first socket with no
  // wait.
  const auto upstream_gone = on_config(send_json(error_frame("stt_upstream_unavailable", "upstream_gone", false,
                                                             "upstream gave up")));
  base::Json sticky = base::Json::object();
  // The fraction shows how the value is cut: the failure must carry 30, where rounding would give
  // 31.
  sticky["sticky_s"] = 30.7;
  const SttStatus connecting{"connecting", "", 0, ""};
  const SttStatus connected{"connected", "", 0, ""};
  // The detail is taken from different places: the message for an error that leads to a new
  // socket, the reason for a retryable one. The retryable error keeps its socket, so it has
  // attempt 0, no wait and no reconnect row.
  const auto reconnecting = [](std::int64_t attempt, std::string detail) {
    return SttStatus{"reconnecting", "", attempt, std::move(detail)};
  };
  return {
      {"initial_refusal",
       {{FakeProxyHandshake::Kind::refuse, 401}},
       {},
       0,
       0,
       SttFailure{"stt_unreachable", "initial_connect",
                  "handshake_refused: the proxy refused the connection (HTTP 401) after 1 attempt(s)", false, 1},
       {connecting},
       {}},
      {"five_drops",
       {},
       {{created, closes}, {closes}},
       0,
       5,
       SttFailure{"stt_unreachable", "reconnect", "stream closed after 5 attempt(s)", true, 5},
       {connecting, connected, reconnecting(1, "stream closed"), reconnecting(2, "stream closed"),
        reconnecting(3, "stream closed"), reconnecting(4, "stream closed")},
       {0.8, 1.44, 2.592, 4.6656},
       {"stream_closed/transport", "stream_closed/transport", "stream_closed/transport", "stream_closed/transport"}},
      {"non_retryable_twice",
       {},
       {{upstream_gone}},
       0,
       2,
       SttFailure{"stt_upstream_unavailable", "upstream_gone", "upstream gave up (reconnected 2x, still failing)", false,
                  2},
       {connecting, reconnecting(1, "upstream gave up")},
       {0.8},
       {"proxy_error/transport"}},
      {"shed_with_sticky",
       {},
       {{created, on_config(send_json(error_frame("stt_provider_shed", "capacity", false, "shed", sticky)))}},
       0,
       1,
       SttFailure{"stt_provider_shed", "capacity", "shed", false, 0, 30},
       {connecting, connected},
       {}},
      {"retryable",
       {},
       {{created, on_config(send_json(error_frame("stt_upstream_error", "upstream_reconnecting", true, "retrying"))),
         on_config(send_json(text_delta_frame("still here")))}},
       1,
       1,
       std::nullopt,
       {connecting, connected, reconnecting(0, "upstream_reconnecting")},
       {}},
      {"stream_done_unstopped",
       {},
       {{created, on_config(send_json(typed_frame("stream_done")))},
        {created, on_config(send_json(text_delta_frame("again")))}},
       1,
       2,
       std::nullopt,
       {connecting, connected, reconnecting(1, ""), connected},
       {0.8},
       {"stream_done/transport"}},
      // An error raised on the client's side: a frame that is no JSON object.
      {"malformed_frame",
       {},
       {{created, on_config(test::send_raw_text("[1, 2]"))}, {created, on_config(send_json(text_delta_frame("again")))}},
       1,
       2,
       std::nullopt,
       {connecting, connected, reconnecting(1, "protocol_error: a frame was not a JSON object"), connected},
       {0.8},
       {"stream_interrupted/client"}},
  };
}

TEST_F(SttClientOverProxy, FailureBudgetsEndTheRunWithExactFailuresStatusesAndBackOff) {
  base::log::Capture logs;
  const test::LatencyRows telemetry;
  for (const BudgetCase& c : budget_cases()) {
    SCOPED_TRACE(c.name);
    // The cases share one session id, so rows left from the case before would be counted again.
    telemetry.clear("sess-7");
    FakeSttProxy proxy(serving(pki().loopback));
    proxy.set_handshakes(c.handshakes);
    // Scripts are handed out in the order they are added, so the first in a case belongs to its
    // first socket.
    for (const FakeProxyScript& script : c.scripts) proxy.add_script("mistral", script);
    statuses_.clear();
    failures_.clear();
    tokens_.clear();
    waits_.clear();
    auto client = make_client(proxy.url());
    write_chunks(0, 2);
    start(client);
    // Cases that recover would go on listening, so they are stopped after their token. With 0 the
    // run has to end through its own failure, and a client that retried without limit would fail
    // the bounded wait.
    if (c.stop_after_tokens > 0) {
      ASSERT_TRUE(until([&] { return tokens_.size() >= c.stop_after_tokens; }));
      client->request_stop();
    }
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(task_.error(), nullptr);
    EXPECT_EQ(proxy.accepts(), c.accepts);
    if (c.failure) {
      ASSERT_EQ(failures_.size(), 1u);
      EXPECT_EQ(failures_[0], *c.failure);
    } else {
      EXPECT_TRUE(failures_.empty());
    }
    EXPECT_EQ(statuses_, c.statuses);
    // The sizes are asserted first because the loop indexes both lists.
    ASSERT_EQ(waits_.size(), c.delays_s.size());
    for (std::size_t i = 0; i < waits_.size(); ++i) {
      // Equal jitter: half the delay plus the drawn share (0.5) of the rest.
      EXPECT_NEAR(waits_[i], 0.75 * c.delays_s[i], 1e-9) << i;
      // With the draw fixed at 0.5, a delay of 0.8 gives a wait of 0.6 and 4.6656 gives 3.4992.
      // These two bounds state the jitter's range: at least half the delay and at most the whole
      // of it.
      EXPECT_GE(waits_[i], c.delays_s[i] / 2);
      EXPECT_LE(waits_[i], c.delays_s[i]);
    }
    std::vector<std::string> reconnects;
    for (const base::Json& row : telemetry.rows("sess-7", "reconnect")) {
      reconnects.push_back(row.value("reason", "") + "/" + row.value("source", ""));
    }
    EXPECT_EQ(reconnects, c.reconnect_rows);
    ring_.reset();
  }
  // The capture spans the whole table, so the bearer token must stay out of the logs on the
  // refusal and error paths as well.
  for (const std::string& message : logs.messages()) EXPECT_EQ(message.find("tok-1"), std::string::npos) << message;
}

struct FaultCase {
  std::string name;
  test::FakeProxyAction fault;
  // True when the frame must cost the socket, false when the client must carry on with the same
  // one.
  bool reconnects = false;
};

TEST_F(SttClientOverProxy, BinaryAndUnknownFramesAreIgnoredWhileMalformedOrOversizedFramesReconnect) {
  using test::send_binary;
  using test::send_raw_text;
  const std::vector<FaultCase> cases{
      {"binary", send_binary(std::string(64, '\x01')), false},
      {"unknown_type", send_json(test::typed_frame("mystery_frame")), false},
      {"array", send_raw_text("[1, 2]"), true},
      {"not_json", send_raw_text("left lower lobe nodule {"), true},
      {"oversized", send_raw_text("\"" + std::string(8192, 'a') + "\""), true},
      // No pong comes back: the idle limit gives the socket up.
      {"stall", test::stall(), true},
  };
  base::log::Capture logs;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSttProxy proxy(serving(pki().loopback));
    const auto created = on_config(send_json(session_created_frame()));
    const auto after = on_config(send_json(text_delta_frame("after")));
    // For an ignored frame the transcript follows on the same socket, which proves the client kept
    // reading. For a fault it waits on a second socket, since the first should be given up before
    // it could arrive.
    if (c.reconnects) {
      proxy.add_script("mistral", {created, on_config(c.fault)});
      proxy.add_script("mistral", {created, after});
    } else {
      proxy.add_script("mistral", {created, on_config(c.fault), after});
    }
    tokens_.clear();
    failures_.clear();
    SttClientServices with = services();
    // The oversized frame has 8194 characters with its quotes, about twice this limit. The other
    // text frames in the table stay well below it.
    with.limits.read_message_max = 4096;
    // Only the stall waits for the idle limit: on a busy machine a pong can
    // come later than that, and the other sockets must not be given up.
    if (c.fault.kind == test::FakeProxyAction::Kind::stall) with.limits.idle_timeout = 400ms;
    auto client = make_client(proxy.url(), with);
    start(client);
    ASSERT_TRUE(until([&] { return tokens_.size() == 1; }));
    client->request_stop();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(proxy.accepts(), c.reconnects ? 2u : 1u);
    // The token's connection number confirms where it came from, beside the count of accepts: 2
    // after a reconnect, 1 when the frame was ignored.
    EXPECT_EQ(tokens_[0].connection, c.reconnects ? 2 : 1);
    EXPECT_TRUE(failures_.empty());
  }
  // The invalid frame carries dictated-looking text. The client may log that a frame was bad, but
  // must not quote what it contained.
  for (const std::string& message : logs.messages()) {
    EXPECT_EQ(message.find("lower lobe"), std::string::npos) << message;
  }
}

struct CancelCase {
  std::string name;
  std::vector<FakeProxyHandshake> handshakes;
  FakeProxyScript script;
  // Selects the client's own wait in place of the fixture's instant one, so that there is a
  // back-off to cancel.
  bool real_sleep = false;
  std::string cancel_when;  // "connected", "reconnecting", "handshake"
  std::string log_line;
};

TEST_F(SttClientOverProxy, CancellingTheRunLeavesNoTaskOrSocketBehind) {
  const auto created = on_config(send_json(session_created_frame()));
  const std::vector<CancelCase> cases{
      {"while_connected", {}, {created}, false, "connected", "V STT proxy client cancelled"},
      {"during_backoff", {}, {created, on_config(close_socket(1011))}, true, "reconnecting",
       "V STT proxy client cancelled during backoff"},
      {"while_the_handshake_hangs", {{FakeProxyHandshake::Kind::hang}}, {}, false, "handshake",
       "V STT proxy client cancelled"},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for each case, because two cases expect the same log line and the first one's must
    // not satisfy the last.
    base::log::Capture logs;
    FakeSttProxy proxy(serving(pki().loopback));
    proxy.set_handshakes(c.handshakes);
    if (!c.script.empty()) proxy.add_script("mistral", c.script);
    statuses_.clear();
    SttClientServices with = services();
    // A null function makes the client fall back on its built-in wait. With the fixture's version
    // the back-off would be over before the cancel could hit it.
    if (c.real_sleep) with.sleep = nullptr;
    SttReconnectSettings settings;
    // Initial and highest delay are both a minute, so with the fixed draw the wait is 45 seconds
    // and is still running when the cancel arrives.
    settings.reconnect_initial_delay_ms = 60000;
    settings.reconnect_max_delay_ms = 60000;
    SttClientConfig config;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret("tok-1");
    config.on_status = [this](const SttStatus& status) { statuses_.push_back(status); };
    auto client = std::make_shared<MistralSttClient>(config, with, settings);
    write_chunks(0, 2);
    start(client);
    ASSERT_TRUE(until([&] {
      // A hanging handshake produces no later status to wait for, so the accepted TCP connection
      // is the sign that the client is inside it.
      if (c.cancel_when == "handshake") return proxy.tcp_accepts() == 1;
      return !statuses_.empty() && statuses_.back().state == c.cancel_when;
    }));
    task_.cancel();
    ASSERT_TRUE(run_ended());
    EXPECT_TRUE(task_.cancelled());
    // Nothing of the run is left on the loop: no read, write, timer or task.
    io_.restart();
    // The context stops early only when it has no work left. A forgotten back-off timer of 45
    // seconds would still be pending after these five seconds, and `stopped()` would be false.
    io_.run_for(5s);
    EXPECT_TRUE(io_.stopped());
    const auto messages = logs.messages("corvane.stt");
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.log_line), messages.end());
    if (c.cancel_when == "connected") {
      // Cancelling an established session still ends it with a close handshake, so the proxy sees
      // code 1000 and not a broken connection.
      EXPECT_TRUE(proxy.wait_until([](const FakeSttProxy& p) { return p.connection(0)->ended; }));
      EXPECT_EQ(proxy.connection(0)->close_code, 1000);
    }
    ring_.reset();
  }
}
// A connection that broke leaves its error's detail at debug level; a
// back-off wait that the loop can no longer run ends the run quietly.
TEST_F(SttClientOverProxy, ABrokenConnectionsDetailAndABackoffTheLoopCannotRun) {
  base::log::Capture logs;
  // The threshold is shared by the whole process, so it is kept here and put back after the run.
  // The detail line is written at debug level and needs the lower setting.
  const base::log::Level threshold = base::log::threshold();
  base::log::set_threshold(base::log::Level::debug);
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame())),
                                on_audio_bytes(2 * kChunkBytes, drop_socket())});
  SttClientServices with = services();
  with.sleep = [](double, base::CancelToken) -> asio::awaitable<void> {
    throw boost::system::system_error(asio::error::shut_down);
    // Not reached, but needed: `co_return` is what makes this lambda a coroutine. Without it the
    // exception would leave the call itself instead of the awaited result, and the client's wait
    // would be tested on another path.
    co_return;
  };
  SttClientConfig config;
  config.ws_url = proxy_.url();
  config.auth_token = base::Secret("tok-1");
  auto client = std::make_shared<MistralSttClient>(config, with);
  write_chunks(0, 2);
  start(client);
  ASSERT_TRUE(run_ended());
  base::log::set_threshold(threshold);
  // The failed wait must not surface as the task's error. The run ends normally and only the log
  // tells of it, with no second TCP connection made.
  EXPECT_EQ(task_.error(), nullptr);
  const auto messages = logs.messages("corvane.stt");
  const auto has = [&](std::string_view start) {
    return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) { return m.starts_with(start); });
  };
  EXPECT_TRUE(has("V STT proxy exception detail: ")) << ::testing::PrintToString(messages);
  EXPECT_TRUE(has("V STT proxy backoff aborted (")) << ::testing::PrintToString(messages);
  EXPECT_EQ(proxy_.tcp_accepts(), 1u);
}

TEST_F(SttClientOverProxy, EachSessionsArmReachesTheListenerBeforeItsFirstToken) {
  base::log::Capture logs;
  // The commit mode arrives with spaces and capitals, and the listener must see `final_only`.
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame({{"commit_mode", " Final_Only "}}))),
                                on_config(send_json(text_delta_frame("hello"))), on_config(close_socket(1011))});
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame({{"commit_mode", "partial"}}))),
                                on_config(send_json(text_delta_frame(" again")))});
  // Listener and token callback append to the same list, so their relative order can be checked
  // across both sessions.
  std::vector<std::string> seen;
  SttClientConfig config;
  config.ws_url = proxy_.url();
  config.auth_token = base::Secret("tok-1");
  config.on_token = [&](const SttToken& token) { seen.push_back("token:" + base::u32_to_utf8(token.text)); };
  auto client = std::make_shared<MistralSttClient>(config, services());
  client->set_session_id("sess-7");
  // A listener that fails on the first session must not cost that
  // session's tokens.
  client->set_session_config_listener([&](const SttSessionConfig& arm) {
    // Checks that the client has stored the new configuration before it calls the listener: code
    // that asks `session_config()` from inside must not get the one before. The client is captured
    // by reference, as a shared pointer stored in its own listener would keep it alive for good.
    seen.push_back("arm:" + arm.commit_mode.value_or("-") + ":" + (client->session_config() == arm ? "cached" : "stale"));
    // The entry has just been added, so a size of 1 means the first call. The second session's
    // call goes through, which shows that the listener stays registered after it threw.
    if (seen.size() == 1) throw std::runtime_error("listener broke");
  });
  EXPECT_EQ(client->session_config(), std::nullopt);
  start(client);
  ASSERT_TRUE(until([&] { return seen.size() >= 4; }));
  client->request_stop();
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(seen, (std::vector<std::string>{"arm:final_only:cached", "token:hello", "arm:partial:cached",
                                            "token: again"}));
  ASSERT_TRUE(client->session_config());
  // The session frame said nothing about this property, so it reads as false.
  EXPECT_EQ(client->session_config()->turn_protocol_v2(), false);
  const auto messages = logs.messages();
  // The exact line is expected, with the session id, the exception's type and its text, since the
  // log is where the swallowed exception shows.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "V STT session config listener failed [session=sess-7]: std::runtime_error: listener broke"),
            messages.end());
}

// The text frames of `type` a connection received, in order.
std::vector<base::Json> frames_of(const test::FakeProxyConnection& record, std::string_view type) {
  std::vector<base::Json> out;
  for (const base::Json& frame : record.texts()) {
    // Frames without a `type`, such as the configuration, read as an empty string and are passed
    // over.
    if (frame.value("type", "") == type) out.push_back(frame);
  }
  return out;
}

std::size_t count_of(const std::vector<std::string>& messages, std::string_view text) {
  // Counts messages equal to the whole text. A line with other field values does not match, so the
  // wait below also checks the fields that are logged as "-".
  return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), text));
}

TEST_F(SttClientOverProxy, PauseReportsFollowTheAnnouncedPolicyAndTheArmWithoutWaitingForTheLoop) {
  struct Row {
    // An arm lets the next short pause through whatever the policy, except under `off`, and is
    // used up by it. In the `Long_Turn` case the armed `short_pause` is sent and the unarmed one
    // after it is not.
    bool armed;
    const char* state;
    std::optional<std::string> sent;
  };
  struct PolicyCase {
    const char* policy;
    std::vector<Row> rows;
  };
  // An armed row whose report is not sent leaves the arm set; the rows
  // after it are armed again, so each row stands alone.
  const std::vector<PolicyCase> cases = {
      {"off", {{false, "hard_pause", {}}, {true, "hard_pause", {}}, {true, "short_pause", {}}}},
      {"Long_Turn",
       {{false, "soft_pause", {}}, {false, "hard_pause", {}}, {true, "trailing", {}}, {true, "short_pause", "short_pause"},
        {false, "short_pause", {}}}},
      {"hard_pause",
       {{false, "soft_pause", {}}, {false, "hard_pause", "hard_pause"}, {true, "short_pause", "short_pause"}}},
      {" soft_pause",
       {{false, "trailing", {}}, {false, "short_pause", {}}, {false, "soft_pause", "soft_pause"},
        {false, " HARD_PAUSE ", "hard_pause"}, {true, "short_pause", "short_pause"}, {false, "stop", {}},
        {false, "later", {}}}},
  };
  // Armed by the proxy's request, or by the engine's call on its behalf.
  for (const bool engine_arms : {false, true}) {
    // Policies and states are given with odd case and spaces on purpose: `Long_Turn`, `
    // soft_pause` and ` HARD_PAUSE ` have to act like their plain forms, and the frame carries the
    // plain one.
    for (const PolicyCase& c : cases) {
      SCOPED_TRACE(c.policy);
      SCOPED_TRACE(engine_arms ? "armed by the engine" : "armed by the proxy");
      base::log::Capture logs;
      FakeSttProxy proxy(serving(pki().loopback));
      proxy.add_script("mistral", {on_config(send_json(session_created_frame({{"force_endpoint_policy", c.policy}})))});
      auto client = make_client(proxy.url());
      start(client);
      // The log line shows that the session frame has been handled. Reporting earlier would test
      // the client before it knew the policy.
      ASSERT_TRUE(until([&] { return count_of(logs.messages(), "STT proxy session created [session=sess-7 "
                                                               "force_turn_max_age_ms=- commit_mode=- "
                                                               "turn_lifecycle_telemetry=-]") == 1; }));
      std::int64_t chunks = 0;
      std::size_t reported = 0;
      std::size_t arms = 0;
      for (const Row& row : c.rows) {
        SCOPED_TRACE(row.state);
        if (row.armed) {
          if (engine_arms) {
            client->arm_vad_pause_report();
          } else {
            proxy.send_text(0, test::typed_frame("request_vad_pause", {{"reason", "max_age"}}).dump());
          }
          ++arms;
          // The request from the proxy takes effect only once the loop has read it, so the test
          // waits for this row's own log line. `arms` counts over all rows of the case, as the
          // capture does.
          ASSERT_TRUE(until([&] {
            return count_of(logs.messages(), "V STT armed next VAD pause report [session=sess-7]") == arms;
          }));
        }
        // The loop does not run while the caller's thread reports: a call
        // that waited for it would never return.
        std::thread caller([&] {
          client->report_vad_pause(row.state);
          // The end of a pause is reported each time but must reach the proxy only if the pause
          // did. A row with nothing to send therefore expects no frame at all, not a lone
          // `speaking`.
          client->report_vad_pause(PauseState::SPEAKING);
        });
        caller.join();
        const std::vector<std::string> expected =
            row.sent ? std::vector<std::string>{*row.sent, "speaking"} : std::vector<std::string>{};
        // Whether a report is sent is decided on the caller's thread; the
        // frames it sends are written on the loop, so they are waited for.
        // Audio written after them shows that nothing more came: a report
        // not sent by then was never scheduled.
        ASSERT_TRUE(until([&] {
          return proxy.connection(0) && frames_of(*proxy.connection(0), "vad_pause").size() >= reported + expected.size();
        }));
        write_chunks(chunks++, 1);
        // `chunks` has been raised by the write above, so after the first row this waits for 1600
        // bytes, after the second for 3200.
        ASSERT_TRUE(until([&] { return proxy.connection(0) && proxy.connection(0)->audio_bytes >= chunks * kChunkBytes; }));
        const auto pauses = frames_of(*proxy.connection(0), "vad_pause");
        std::vector<std::string> states;
        // Starts at the count from the rows before, so only this row's frames are compared.
        for (std::size_t i = reported; i < pauses.size(); ++i) states.push_back(pauses[i].value("state", ""));
        reported = pauses.size();
        EXPECT_EQ(states, expected);
        // `reported` has already moved to the new total. Subtracting this row's count gives its
        // first frame again: with 4 frames in total and 2 new ones the loop covers indexes 2 and
        // 3.
        for (std::size_t i = reported - states.size(); i < pauses.size(); ++i) {
          std::vector<std::string> keys;
          for (const auto& item : pauses[i].items()) keys.push_back(item.key());
          EXPECT_EQ(keys, (std::vector<std::string>{"type", "state"}));
        }
      }
      client->request_stop();
      ASSERT_TRUE(run_ended());
      // No report may have been put off for want of the loop's thread, so a log line that mentions
      // deferral fails the case.
      for (const std::string& message : logs.messages()) {
        EXPECT_EQ(message.find("deferred"), std::string::npos) << message;
      }
    }
  }
}

// Three sockets are used: the first gets the frame for speech begun before it existed, the second
// gets its own for speech still under way, and the third, with a malformed `accepts`, gets none.
TEST_F(SttClientOverProxy, SpeechStartedGoesOncePerSessionAlsoForSpeechBegunBeforeIt) {
  const base::Json listed = {{"accepts", {"speech_started", "spellcheck"}}};
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame(listed))),
                                on_audio_bytes(2 * kChunkBytes, close_socket(1011))});
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame(listed))),
                                on_audio_bytes(3 * kChunkBytes, close_socket(1011))});
  // Not a list: the proxy takes none of the optional frames.
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame({{"accepts", "speech_started"}})))});
  auto client = make_client();
  // Before any socket: nothing to send yet, but the speech is under way.
  client->report_speech_started();
  start(client);
  ASSERT_TRUE(until([&] { return frames_of(conn(0), "speech_started").size() == 1; }));
  std::thread onsets([&] {
    for (int i = 0; i < 3; ++i) client->report_speech_started();
  });
  // The three repeated reports from another thread must add nothing on the first socket. They are
  // finished before the audio that closes it is written.
  onsets.join();
  // Two chunks reach the first script's limit and close the socket. No transcript was sent, so
  // both chunks remain unconfirmed and are replayed on the second.
  write_chunks(0, 2);
  ASSERT_TRUE(until([&] { return frames_of(conn(1), "speech_started").size() == 1; }));
  client->report_speech_started();
  // The replayed audio and one new chunk reach the second socket, which
  // then closes; the third replays all and gets one more.
  write_chunks(2, 1);
  ASSERT_TRUE(until([&] { return accepts() == 3; }));
  client->report_speech_started();
  write_chunks(3, 1);
  // Three replayed chunks and one new one make four. Once they are in, a frame that was going to
  // be sent for the report before them would have had its chance.
  ASSERT_TRUE(until([&] { return conn(2).audio_bytes >= 4 * kChunkBytes; }));
  client->request_stop();
  ASSERT_TRUE(run_ended());
  // The counts are read again after the run, because the waits above only show that one frame had
  // arrived by then, not that no second one followed.
  EXPECT_EQ(frames_of(conn(0), "speech_started").size(), 1u);
  ASSERT_EQ(frames_of(conn(1), "speech_started").size(), 1u);
  EXPECT_EQ(frames_of(conn(1), "speech_started")[0], base::Json({{"type", "speech_started"}}));
  EXPECT_TRUE(frames_of(conn(2), "speech_started").empty());
}

// What a caller of a socket request saw: "result:<dump>",
// "unavailable:<reason>", "error:<text>" or "timeout".
std::string request_outcome(const std::function<base::Json()>& request) {
  // Turns the outcome into a string that can be compared in a table. An exception of another type
  // is not caught, and on a worker thread it would end the whole process.
  try {
    return "result:" + request().dump();
  } catch (const SocketUnavailable& error) {
    return "unavailable:" + error.reason();
  } catch (const SocketRequestError& error) {
    return std::string("error:") + error.what();
  } catch (const SocketRequestTimeout&) {
    return "timeout";
  }
}

TEST_F(SttClientOverProxy, SocketRequestsFromWorkerThreadsGetTheProxysAnswerOrAClearRefusal) {
  using Answer = test::FakeProxyAction::Answer;
  struct Row {
    // What the proxy does with the request; `none` leaves it unanswered, so that row alone runs
    // into its time limit. The row after it expects a result again: a timed-out request must not
    // spoil the socket for later ones.
    Answer answer;
    double timeout_s;
    std::string expected;
  };
  // A budget the answer ends long before, even on a busy machine.
  constexpr double kAnswered = 30.0;
  const std::vector<Row> rows = {
      {Answer::result, kAnswered, R"(result:{"text":"Ok."})"}, {Answer::busy, kAnswered, "unavailable:busy"},
      {Answer::error, kAnswered, "error:upstream_error"},       {Answer::malformed, kAnswered, "error:malformed"},
      {Answer::none, 0.2, "timeout"},                            {Answer::result, kAnswered, R"(result:{"text":"Ok."})"},
      // Budgets past the clock's range still wait for the answer.
      {Answer::result, 1e300, R"(result:{"text":"Ok."})"},
      {Answer::result, std::numeric_limits<double>::infinity(), R"(result:{"text":"Ok."})"},
  };
  FakeProxyScript script = {on_config(send_json(session_created_frame({{"accepts", {"pre_inject"}}})))};
  // Each answer is tied to the number of the request frame, so row 0 belongs to the first request
  // and row 7 to the eighth. The ninth, sent after the table, finds the action that drops the
  // socket.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    script.push_back(on_frame_type("pre_inject_request",
                                   test::answer_request("pre_inject_request", rows[i].answer, {{"text", "Ok."}}),
                                   static_cast<std::int64_t>(i + 1)));
  }
  script.push_back(on_frame_type("pre_inject_request", drop_socket(), static_cast<std::int64_t>(rows.size() + 1)));
  proxy_.add_script("mistral", script);
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  auto client = make_client();
  const base::Json payload = {{"text", "ok"}, {"mode", "final"}};
  // Refused locally because no socket exists. It sends no frame and so does not shift the
  // numbering that the script depends on.
  EXPECT_EQ(request_outcome([&] { return client->request_pre_inject(payload, 1.0); }), "unavailable:not_available");
  start(client);
  // Waiting for two statuses, "connecting" and then "connected", makes sure the announced
  // `accepts` list has been read before the first request.
  ASSERT_TRUE(until([&] { return conn(0).texts().size() >= 1 && statuses_.size() >= 2; }));

  // The call blocks its thread until the answer is in, and the answer is read on the loop. The
  // request therefore goes to a worker while this thread keeps the loop turning.
  const auto from_worker = [&](const std::function<base::Json()>& request) {
    std::string seen;
    std::atomic<bool> done = false;
    std::thread worker([&] {
      seen = request_outcome(request);
      // Set after `seen` is written. The string itself is read only after the join, so it needs no
      // lock.
      done = true;
    });
    EXPECT_TRUE(until([&] { return done.load(); }));
    worker.join();
    return seen;
  };
  for (const Row& row : rows) {
    EXPECT_EQ(from_worker([&] { return client->request_pre_inject(payload, row.timeout_s); }), row.expected);
  }
  // Not announced on this socket: refused before anything is sent.
  EXPECT_EQ(from_worker([&] { return client->request_spellcheck("text", {"a", "b"}, 1.0); }),
            "unavailable:not_available");
  // On the client's own loop the call would block the answer it waits for.
  std::string on_loop;
  asio::post(io_, [&] { on_loop = request_outcome([&] { return client->request_pre_inject(payload, 1.0); }); });
  ASSERT_TRUE(until([&] { return !on_loop.empty(); }));
  // The refusal has to come at once. If the call waited instead, the loop could not read the
  // answer, and only the one-second limit would release it.
  EXPECT_EQ(on_loop, "unavailable:on_client_loop");
  // A socket lost while the caller waits releases it at once.
  EXPECT_EQ(from_worker([&] { return client->request_pre_inject(payload, 30.0); }), "unavailable:socket_closed");
  ASSERT_TRUE(until([&] { return accepts() == 2 && conn(1).texts().size() >= 1; }));
  client->request_stop();
  ASSERT_TRUE(run_ended());

  const auto requests = frames_of(conn(0), "pre_inject_request");
  // Eight rows and the request that met the drop make nine. The calls refused locally, before the
  // start, for the spell check and on the loop, must not appear.
  ASSERT_EQ(requests.size(), rows.size() + 1);
  std::set<std::string> ids;
  for (const base::Json& request : requests) {
    std::vector<std::string> keys;
    for (const auto& item : request.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "id", "payload"}));
    EXPECT_EQ(request["payload"], payload);
    ids.insert(request["id"].get<std::string>());
  }
  // Answers are matched to callers by id, so no two of the nine requests on this socket may share
  // one.
  EXPECT_EQ(ids.size(), requests.size());
  EXPECT_TRUE(frames_of(conn(0), "spellcheck_request").empty());
}

}  // namespace
}  // namespace corvane
