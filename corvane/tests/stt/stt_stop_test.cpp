// The recognition client's stop against the scripted proxy: the drain in
// its order on the wire, its early end on stream_done, the send-drain cap,
// a socket lost during the stop, the stop budget, reset and the pause
// listeners. The stop's waits run on a fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/proxy_endpoint.h"
#include "corvane/stt/stop_timings.h"
#include "corvane/stt/stt_protocol.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using base::Json;
using test::drop_socket;
using test::FakeProxyScript;
using test::on_audio_bytes;
using test::on_config;
using test::send_json;
using test::session_created_frame;
using test::text_delta_frame;
using test::typed_frame;

constexpr std::int64_t kChunkSamples = 800;  // 50 ms at 16 kHz
// Two bytes per sample.
constexpr std::int64_t kChunkBytes = 1600;
constexpr std::int64_t kPadChunks = 56;      // 2.8 s of 50 ms chunks

// An append-style client that counts its hold-back flushes.
class FlushCountingClient final : public BaseSttClient {
 public:
  using BaseSttClient::BaseSttClient;
  std::string_view class_name() const override { return "FlushCountingClient"; }
  void flush_holdback_on_stop() override {
    // Counted before the throw, so a flush that fails still shows as one attempt.
    ++flushes;
    if (flush_throws) throw std::runtime_error("flush broke");
  }
  // The turn a press ended on. The client uses it to tell late frames of that press from those of
  // the next one.
  std::optional<std::int64_t> last_turn_order() const override { return turn_order; }
  int flushes = 0;
  bool flush_throws = false;
  std::optional<std::int64_t> turn_order;

 protected:
  // The capabilities follow what was asked of this client, so a test can see on the wire whether
  // warm segments were requested.
  Json build_config_frame() const override {
    return Json{{"model", "test"}, {"capabilities", stt_client_capabilities(warm_segments_requested())}};
  }
  TextDeltaReading read_text_delta(const Json& frame) override { return read_appended_text_delta(frame); }
};

// A connection's frames as runs: "config", "audio" (speech), "pad" (all
// zero), or a text frame's type (":<state>" for vad_pause); "×n" when a run
// repeats.
std::vector<std::string> wire_runs(const test::FakeProxyConnection& record) {
  std::vector<std::pair<std::string, int>> runs;
  for (std::size_t i = 0; i < record.frames.size(); ++i) {
    const test::FakeProxyFrame& frame = record.frames[i];
    std::string kind;
    if (!frame.text) {
      // Speech from write_chunks has non-zero samples in every chunk, so a binary frame of nothing
      // but zero bytes can only be the stop's silence.
      kind = frame.raw.find_first_not_of('\0') == std::string::npos ? "pad" : "audio";
    } else if (i == 0) {
      // The config frame is known by its place, since it has no type of its own.
      kind = "config";
    } else {
      kind = frame.type();
      if (kind == "vad_pause") kind += ":" + frame.json->value("state", "");
    }
    // Only neighbours are merged: silence between two stretches of speech would give three runs,
    // so the order on the wire stays visible.
    if (!runs.empty() && runs.back().first == kind) {
      ++runs.back().second;
    } else {
      runs.emplace_back(kind, 1);
    }
  }
  std::vector<std::string> out;
  for (const auto& [kind, count] : runs) out.push_back(count == 1 ? kind : kind + "\u00d7" + std::to_string(count));
  return out;
}

// Runs a client against a scripted proxy with the loop turned on the test's own thread. The client
// moves only inside until and the helpers built on it, so between them a test can set up state
// without a race with the loop. The callbacks append to the vectors below, and the stop's waits go
// to the fake clock, which records their lengths.
class SttStopOverProxy : public ::testing::Test {
 protected:
  SttStopOverProxy() { ring_.bind_loop(io_); }
  ~SttStopOverProxy() override {
    // A failed ASSERT leaves a test with its run still going. The run uses the ring by pointer and
    // its callbacks capture the fixture, so it has to end while the members still exist.
    if (task_.valid() && !task_.done()) {
      task_.cancel();
      until([&] { return task_.done(); });
    }
  }

  // Replaces client_ with a new one wired to the fixture's vectors and fake clock. A test with a
  // proxy of its own passes that proxy's url; otherwise the shared one is used.
  std::shared_ptr<FlushCountingClient> make_client(SttStopTimings timings = {}, std::string url = {}) {
    SttClientServices services;
    services.monotonic_s = clock_.monotonic();
    services.stop_sleep = clock_.sleeper();
    services.stop = timings;
    // A constant draw keeps the run repeatable.
    services.unit_draw = [] { return 0.5; };
    // The back-off ends at once, or, held, when the test lets it go.
    services.sleep = [this](double, base::CancelToken token) -> asio::awaitable<void> {
      // A real 1 ms timer, so that the loop keeps serving other work while the back-off is held.
      asio::steady_timer timer(co_await asio::this_coro::executor);
      while (hold_backoff_ && !token.cancelled()) {
        timer.expires_after(1ms);
        co_await timer.async_wait(asio::use_awaitable);
      }
      // Checked after the loop as well, so a cancelled back-off ends as a cancellation and not as
      // a sleep that finished.
      token.throw_if_cancelled();
    };
    SttClientConfig config;
    config.mode = SttMode::MISTRAL;
    config.ws_url = url.empty() ? proxy_.url() : url;
    config.auth_token = base::Secret("tok-1");
    config.on_token = [this](const SttToken& token) { tokens_.push_back(token); };
    config.on_status = [this](const SttStatus& status) { statuses_.push_back(status.state); };
    config.on_terminal_failure = [this](const SttFailure& failure) { failures_.push_back(failure); };
    client_ = std::make_shared<FlushCountingClient>(config, STT_DEFAULT_ENDPOINT_PATH, services);
    client_->set_session_id("sess-9");
    client_->set_vad_pause_sent_listener([this](const std::string& state) { pauses_sent_.push_back(state); });
    return client_;
  }

  void start() {
    // The task shares ownership of the client, so a test may replace client_ while an earlier run
    // is finishing. The ring is only pointed to and must outlive the task.
    task_ = base::spawn_task(io_.get_executor(), "stt", [client = client_, ring = &ring_](base::CancelToken t) {
      return client->run(*ring, std::move(t));
    });
  }
  // Turns the loop in 2 ms slices until the condition holds, testing it between slices on this
  // thread. After 10 s of real time it gives up with false, which is how a stop that hangs becomes
  // a failed assertion.
  bool until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A context that ran out of work stays stopped, and without this call the next run_for would
      // return at once.
      io_.restart();
      io_.run_for(2ms);
    }
    return true;
  }
  bool run_ended() { return until([&] { return task_.done(); }); }
  bool connected() {
    // Looks at the last status only. A test that starts a second client must clear statuses_
    // first, or the earlier "connected" would satisfy this before the new socket is open.
    return until([&] { return !statuses_.empty() && statuses_.back() == "connected"; });
  }
  void write_chunks(std::int64_t first, std::int64_t count) {
    std::vector<std::int16_t> samples;
    for (std::int64_t i = first * kChunkSamples; i < (first + count) * kChunkSamples; ++i) {
      // The value depends on the sample's absolute index, so the bytes show which chunk they came
      // from. The mask keeps it from 0 to 32767.
      samples.push_back(static_cast<std::int16_t>((i * 7 + 1) & 0x7fff));
    }
    ring_.write(samples);
  }
  test::FakeProxyConnection conn(std::size_t index) const {
    // A connection not accepted yet gives an empty record, so a condition may ask for one before
    // it exists.
    return proxy_.connection(index).value_or(test::FakeProxyConnection{});
  }
  // The stop waits after the send drain's polls.
  std::vector<double> waits_after_polls() const {
    // The number of polls is left open, so they are skipped. This works because a poll's length
    // differs from the pad's 0.05 s pace; if the two were equal, the pad's waits would be lost
    // too.
    std::vector<double> waits = clock_.waits();
    std::size_t first = 0;
    while (first < waits.size() && waits[first] == SttStopTimings{}.send_drain_poll_s) ++first;
    return {waits.begin() + static_cast<std::ptrdiff_t>(first), waits.end()};
  }

  test::FakeSttProxy proxy_;
  test::FakeStopClock clock_;
  asio::io_context io_;
  audio::AudioRingBuffer ring_;
  base::TaskHandle task_;
  std::shared_ptr<FlushCountingClient> client_;
  bool hold_backoff_ = false;
  std::vector<SttToken> tokens_;
  std::vector<std::string> statuses_;
  std::vector<SttFailure> failures_;
  std::vector<std::string> pauses_sent_;
};

TEST_F(SttStopOverProxy, AColdStopDrainsForcesPadsWaitsFlushesAndOnlyThenCloses) {
  struct Case {
    const char* name;
    Json session_fields;
    std::vector<std::string> wire;
  };
  const std::string pad = "pad\u00d7" + std::to_string(kPadChunks);
  const std::vector<Case> cases{
      {"pause policy on: the stop force goes right behind the last audio",
       {{"force_endpoint_policy", "hard_pause"}},
       {"config", "audio\u00d74", "vad_pause:stop", pad}},
      {"pause policy off: no stop force", Json::object(), {"config", "audio\u00d74", pad}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy_.add_script("mistral", {on_config(send_json(session_created_frame(c.session_fields)))});
    // The proxy is shared by the cases, so the count so far is the index the next connection will
    // get.
    const std::size_t index = proxy_.accepts();
    clock_ = test::FakeStopClock();
    pauses_sent_.clear();
    statuses_.clear();
    make_client();
    start();
    ASSERT_TRUE(connected());
    write_chunks(0, 4);
    // The audio has to be in before the stop, so that the runs on the wire do not depend on how
    // the send drain goes.
    ASSERT_TRUE(until([&] { return conn(index).audio_bytes >= 4 * kChunkBytes; }));
    // The response drain stays open until the whole pad is in; the socket
    // must still be open then.
    bool open_during_drain = false;
    clock_.hold_waits_of(SttStopTimings{}.drain_timeout_s, [&] {
      const auto record = conn(index);
      // Four spoken chunks and 56 of silence make 60 * 1600 = 96000 bytes. The state is noted at
      // the first check that finds them all.
      if (record.audio_bytes < (4 + kPadChunks) * kChunkBytes) return false;
      open_during_drain = !record.ended && client_->flushes == 0;
      return true;
    });
    client_->request_stop();
    // A repeated request must not start a second stop: the single pad and single flush checked
    // below show that it does not.
    client_->request_stop();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(task_.error(), nullptr);
    EXPECT_TRUE(open_during_drain);
    // The run may end before the proxy has noted the close, so the record is read only once it is
    // marked as ended.
    EXPECT_TRUE(proxy_.wait_until([&](const test::FakeSttProxy& p) { return p.connection(index) && p.connection(index)->ended; }));
    const auto record = conn(index);
    EXPECT_EQ(wire_runs(record), c.wire);
    // The pad goes out in the same chunk size as the speech.
    for (const auto& frame : record.frames) {
      if (!frame.text) {
        EXPECT_EQ(frame.raw.size(), static_cast<std::size_t>(kChunkBytes));
      }
    }
    EXPECT_EQ(record.close_code, 1000);
    // The pad is paced one chunk length per chunk, then the drain waits.
    std::vector<double> paced(kPadChunks, 0.05);
    paced.push_back(SttStopTimings{}.drain_timeout_s);
    EXPECT_EQ(waits_after_polls(), paced);
    EXPECT_EQ(client_->flushes, 1);
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(proxy_.accepts(), index + 1);
    // The figures count the dictated audio, not the pad.
    const std::optional<SttLatencyFigures> figures = client_->latency_telemetry();
    ASSERT_TRUE(figures.has_value());
    // Four chunks of 50 ms are 200 ms; the 2.8 s of silence are left out of both figures.
    EXPECT_EQ(figures->total_chunks_sent, 4);
    EXPECT_EQ(figures->audio_ms_sent_total, 200.0);
    if (c.session_fields.empty()) {
      EXPECT_TRUE(pauses_sent_.empty());
    } else {
      EXPECT_EQ(pauses_sent_, std::vector<std::string>{"stop"});
    }
  }
}

TEST_F(SttStopOverProxy, StreamDoneAfterTheStopEndsTheDrainEarlyWithOneFlush) {
  struct Case {
    const char* name;
    double held_wait;
    std::int64_t trigger_bytes;  // the proxy sends stream_done once these are in
    Json done_fields;
    const char* settled_text;
  };
  // The first row triggers at 4800 bytes, two spoken chunks and the first of the pad, while the
  // stop waits out a chunk's 0.05 s pace. The second triggers at (2 + 56) * 1600 = 92800, the end
  // of the pad, inside the drain's own wait. A stream_done without a stop_settled field is logged
  // as "resolved".
  const std::vector<Case> cases{
      {"during the pad, settled normally", 0.05, 2 * kChunkBytes + kChunkBytes, Json::object(), "resolved"},
      {"during the response drain, released on a time-out", SttStopTimings{}.drain_timeout_s,
       (2 + kPadChunks) * kChunkBytes, {{"stop_settled", "timeout"}}, "timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy_.add_script("mistral", {on_config(send_json(session_created_frame())),
                                  on_audio_bytes(c.trigger_bytes, send_json(typed_frame("stream_done", c.done_fields)))});
    const std::size_t index = proxy_.accepts();
    clock_ = test::FakeStopClock();
    statuses_.clear();
    base::log::Capture logs;
    make_client();
    start();
    ASSERT_TRUE(connected());
    write_chunks(0, 2);
    ASSERT_TRUE(until([&] { return conn(index).audio_bytes >= 2 * kChunkBytes; }));
    // Held until the end of the reading cancels it.
    clock_.hold_waits_of(c.held_wait, [] { return false; });
    client_->request_stop();
    // The held wait never elapses by itself, so the run can end here only if stream_done cuts it
    // short; otherwise until times out.
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(client_->flushes, 1);
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(proxy_.accepts(), index + 1);
    bool early = false;
    for (const std::string& line : logs.messages("corvane.stt")) {
      // This line belongs to a drain that ran its full length, which an early end must not claim.
      EXPECT_EQ(line.find("drain window elapsed"), std::string::npos) << line;
      if (line.find("stream done after stop") != std::string::npos) {
        early = true;
        EXPECT_NE(line.find(std::string("stop_settled=") + c.settled_text + "]"), std::string::npos) << line;
        EXPECT_NE(line.find("session=sess-9"), std::string::npos) << line;
      }
    }
    EXPECT_TRUE(early);
  }
}

// Queues 1 s of audio right before the stop and checks the figure logged as unsent against what
// reached the proxy, then the stop's total length on the fake clock against the wait the client
// asks its owner for.
TEST_F(SttStopOverProxy, ABacklogPastTheSendDrainCapIsCountedAndTheBudgetCoversTheWholeStop) {
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  make_client();
  start();
  ASSERT_TRUE(connected());
  base::log::Capture logs;
  // The stop comes with the audio: the fake clock's waits never give the
  // sender a turn, so the send drain runs into its cap.
  write_chunks(0, 20);
  // Read before the request, so that the polls of the send drain count towards the stop's length
  // too.
  const double stop_at = clock_.now();
  client_->request_stop();
  ASSERT_TRUE(run_ended());
  const double elapsed = clock_.now() - stop_at;

  std::optional<std::int64_t> unsent_ms;
  // The number is captured and not fixed, since how many chunks get out before the cap is left to
  // the run.
  const std::regex unsent(R"(cap reached: (\d+)ms of audio left unsent \[session=sess-9\])");
  for (const base::log::Record& record : logs.records()) {
    std::smatch found;
    if (std::regex_search(record.message, found, unsent)) {
      EXPECT_EQ(record.level, base::log::Level::warning);
      unsent_ms = std::stoll(found[1]);
    }
  }
  ASSERT_TRUE(unsent_ms.has_value());
  std::int64_t sent_chunks = 0;
  for (const auto& frame : conn(0).frames) {
    // Silent frames are the pad, which goes out even after the cap and is not part of the backlog.
    if (!frame.text && frame.raw.find_first_not_of('\0') != std::string::npos) ++sent_chunks;
  }
  EXPECT_GT(*unsent_ms, 0);
  // What was logged and what arrived must add up to the 20 chunks: with 3 sent, for example, 17 *
  // 50 = 850 ms are unsent.
  EXPECT_EQ(*unsent_ms, (20 - sent_chunks) * 50);
  // The cap, then the whole pad and drain: all inside the engine's wait.
  EXPECT_GE(elapsed, 1.0 + 2.8 + 4.0 - 1e-6);
  // At least 7.8 s of fake time has passed, with 1e-6 allowed for the rounding of many added
  // waits. If stop_task_wait_s were shorter than the stop, an owner that waits by it would give up
  // on a stop still at work.
  EXPECT_LE(elapsed, client_->stop_task_wait_s());
  EXPECT_EQ(client_->flushes, 1);
}

// Whether a drop during the drain is a failure depends on what a transcript had confirmed. The
// spoken audio decides it: the proxy drops after 60 chunks, yet the amount reported is 200 ms, the
// four spoken ones.
TEST_F(SttStopOverProxy, ASocketLostDuringTheStopIsTheRunsTerminalFailureWhenAudioWentUnconfirmed) {
  struct Case {
    const char* name;
    bool confirm_first = false;  // a transcript confirms all the audio before the stop
    std::optional<std::int64_t> unconfirmed_ms;  // none: a clean end
  };
  const std::vector<Case> cases{
      {"dropped during the response drain", false, 200},
      {"dropped during the drain after everything was confirmed", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A proxy for each case, so its connection is always index 0 and no script is left over from
    // the case before.
    test::FakeSttProxy proxy;
    FakeProxyScript script{on_config(send_json(session_created_frame()))};
    // The transcript is sent once all four chunks are in, so it covers all the spoken audio.
    if (c.confirm_first) script.push_back(on_audio_bytes(4 * kChunkBytes, send_json(text_delta_frame("all of it"))));
    script.push_back(on_audio_bytes((4 + kPadChunks) * kChunkBytes, drop_socket()));
    proxy.add_script("mistral", script);
    failures_.clear();
    tokens_.clear();
    statuses_.clear();
    clock_ = test::FakeStopClock();
    make_client({}, proxy.url());
    // Held, so that the drop, not the drain's end, ends the stop.
    clock_.hold_waits_of(SttStopTimings{}.drain_timeout_s, [] { return false; });
    start();
    ASSERT_TRUE(connected());
    write_chunks(0, 4);
    if (c.confirm_first) {
      // The token must have reached the client before the stop, or the audio would still count as
      // unconfirmed when the socket drops.
      ASSERT_TRUE(until([&] { return tokens_.size() == 1; }));
    }
    ASSERT_TRUE(until([&] { return proxy.connection(0)->audio_bytes >= 4 * kChunkBytes; }));
    client_->request_stop();
    ASSERT_TRUE(run_ended());
    EXPECT_EQ(task_.error(), nullptr);
    if (!c.unconfirmed_ms) {
      EXPECT_TRUE(failures_.empty());
      continue;
    }
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].code, "stt_unreachable");
    EXPECT_EQ(failures_[0].reason, "stop_drain");
    // rfind from position 0 tests the start of the text. The space after the number keeps 200 from
    // matching 2000.
    EXPECT_EQ(failures_[0].detail.rfind("unconfirmed_ms=" + std::to_string(*c.unconfirmed_ms) + " ", 0), 0u)
        << failures_[0].detail;
    // The drop ends this cold stop before it comes to the flush. A warm stop that loses its socket
    // does flush once.
    EXPECT_EQ(client_->flushes, 0);
  }
}

TEST_F(SttStopOverProxy, AStopThatFindsNoSocketIsNoFailureAndNamesTheAudioNotTranscribedEitherWay) {
  struct Case {
    const char* name;
    // The reconnect's opening handshake hangs; otherwise the back-off is
    // held.
    bool hung_handshake = false;
  };
  const std::vector<Case> cases{
      {"stopped during the reconnect back-off", false},
      // The owner ends the run at its budget; the opening never finished.
      {"stopped during a hung reconnect handshake", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeSttProxy proxy;
    proxy.add_script("mistral", {on_config(send_json(session_created_frame())),
                                 on_audio_bytes(4 * kChunkBytes, drop_socket())});
    if (c.hung_handshake) {
      // The first connection opens normally and the one after the drop never gets its handshake
      // answered.
      proxy.set_handshakes({{test::FakeProxyHandshake::Kind::accept}, {test::FakeProxyHandshake::Kind::hang}});
    }
    failures_.clear();
    statuses_.clear();
    clock_ = test::FakeStopClock();
    hold_backoff_ = !c.hung_handshake;
    make_client({}, proxy.url());
    base::log::Capture logs;
    start();
    ASSERT_TRUE(connected());
    write_chunks(0, 4);
    if (c.hung_handshake) {
      // The second TCP connection shows that the client is inside the opening that hangs. No
      // status is waited for, as the handshake never completes.
      ASSERT_TRUE(until([&] { return proxy.tcp_accepts() == 2; }));
    } else {
      ASSERT_TRUE(until([&] { return !statuses_.empty() && statuses_.back() == "reconnecting"; }));
    }
    client_->request_stop();
    if (c.hung_handshake) task_.cancel();
    // A stop does not cut the back-off short: the next round sees it and
    // opens no socket.
    hold_backoff_ = false;
    ASSERT_TRUE(run_ended());
    // The hung opening was already counted when the stop came; in the back-off case the only
    // connection is the one that was dropped.
    EXPECT_EQ(proxy.tcp_accepts(), c.hung_handshake ? 2u : 1u);
    EXPECT_TRUE(failures_.empty());
    std::vector<std::string> named;
    for (const std::string& line : logs.messages("corvane.stt")) {
      if (line.find("stopped with no live socket") != std::string::npos) named.push_back(line);
    }
    // The audio is named once, although the stop and the end of the run both pass through here.
    // Its length is the four chunks that no transcript confirmed, 4 * 50 = 200 ms.
    ASSERT_EQ(named.size(), 1u);
    EXPECT_NE(named[0].find(": 200ms of audio not transcribed ["), std::string::npos) << named[0];
    EXPECT_EQ(client_->flushes, 0);
  }
}

TEST_F(SttStopOverProxy, AFailingFlushStillClosesAndAZeroDrainFlushesRightAfterThePad) {
  SttStopTimings timings;
  timings.drain_timeout_s = 0.0;
  timings.stop_silence_pad_s = 0.01;  // still one chunk
  proxy_.add_script("mistral", {on_config(send_json(session_created_frame()))});
  base::log::Capture logs;
  make_client(timings);
  client_->flush_throws = true;
  start();
  ASSERT_TRUE(connected());
  client_->request_stop();
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(wire_runs(conn(0)), (std::vector<std::string>{"config", "pad"}));
  // The one pad chunk's pace is the only wait. A drain of zero is left out altogether, not
  // recorded as a wait of 0 s, and its "draining ws" line does not appear either.
  EXPECT_EQ(waits_after_polls(), std::vector<double>{0.05});
  EXPECT_EQ(client_->flushes, 1);
  EXPECT_TRUE(proxy_.wait_until([](const test::FakeSttProxy& p) { return p.connection(0)->ended; }));
  std::size_t flush_errors = 0;
  for (const std::string& line : logs.messages("corvane.stt")) {
    EXPECT_EQ(line.find("draining ws"), std::string::npos) << line;
    if (line.find("flush_holdback_on_stop failed; closing ws") != std::string::npos) ++flush_errors;
  }
  EXPECT_EQ(flush_errors, 1u);
}

TEST_F(SttStopOverProxy, ResetReleasesAWaitingRequestAndTheListenersHearEveryPauseFrame) {
  // The replies to the config go out in this order, so the token from the last one shows that both
  // pause requests were handled before it.
  proxy_.add_script("mistral",
                    {on_config(send_json(session_created_frame(
                         {{"accepts", {"pre_inject"}}, {"force_endpoint_policy", "hard_pause"}}))),
                     on_config(send_json(typed_frame("request_vad_pause", {{"turn_order", 3}}))),
                     on_config(send_json(typed_frame("request_vad_pause", {{"turn_order", 4}}))),
                     on_config(send_json(text_delta_frame("after")))});
  make_client();
  std::vector<Json> requested;
  client_->set_vad_pause_requested_listener([&](const Json& frame) {
    requested.push_back(frame);
    // Only the first call throws. The second request and the token after it arrive only if the
    // reading goes on despite the listener's error.
    if (requested.size() == 1) throw std::runtime_error("listener broke");
  });
  start();
  ASSERT_TRUE(until([&] { return tokens_.size() == 1; }));
  EXPECT_EQ(requested.size(), 2u);
  EXPECT_EQ(requested.at(1).value("turn_order", 0), 4);
  client_->report_vad_pause(PauseState::HARD_PAUSE);
  ASSERT_TRUE(until([&] { return pauses_sent_.size() == 1; }));
  EXPECT_EQ(pauses_sent_, std::vector<std::string>{"hard_pause"});

  std::atomic<bool> done = false;
  std::string seen;
  // The request blocks its caller until it is answered or released, so it runs on a thread of its
  // own while this one turns the loop that sends it.
  std::thread worker([&] {
    try {
      client_->request_pre_inject(Json{{"text", "x"}}, 30.0);
      seen = "answered";
    } catch (const SocketUnavailable& error) {
      seen = error.reason();
    } catch (const std::exception& error) {
      seen = error.what();
    }
    // Set last, after the text is written; the test reads that text only after the join.
    done = true;
  });
  // The request has to be on the wire before the reset, so that the reset releases a request that
  // is really waiting. The script has no answer for it, and its own limit is 30 s, longer than
  // until would wait.
  ASSERT_TRUE(until([&] {
    for (const Json& frame : conn(0).texts()) {
      if (frame.value("type", "") == "pre_inject_request") return true;
    }
    return false;
  }));
  client_->reset();
  ASSERT_TRUE(until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(seen, "session_reset");
  EXPECT_EQ(client_->token_count(), 0);
  EXPECT_FALSE(client_->session_config().has_value());
  // A second reset finds nothing waiting and nothing to clear, and must be harmless.
  client_->reset();
  // A reset does not end the run, so the test has to cancel it.
  task_.cancel();
  ASSERT_TRUE(run_ended());
}

// A warm socket's first press runs through `run`; later presses start on
// the open socket.
class WarmSegmentsOverProxy : public SttStopOverProxy {
 protected:
  // The next press's own client, whose callbacks the socket adopts.
  std::shared_ptr<FlushCountingClient> press_client() {
    // This client is never run and needs no services. The open socket takes over its callbacks and
    // its token, and "tok-2" later shows which token a reconnect used.
    SttClientConfig config;
    config.ws_url = proxy_.url();
    config.auth_token = base::Secret("tok-2");
    config.on_token = [this](const SttToken& token) { press_tokens_.push_back(token); };
    config.on_status = [this](const SttStatus& status) { press_statuses_.push_back(status.state); };
    auto press = std::make_shared<FlushCountingClient>(config, STT_DEFAULT_ENDPOINT_PATH);
    press->set_session_config_listener([this](const SttSessionConfig&) { ++press_config_replays_; });
    press->set_vad_pause_sent_listener([this](const std::string& state) { press_pauses_sent_.push_back(state); });
    return press;
  }
  // Runs an awaitable of the client on the loop to its end; its error, if any.
  std::exception_ptr run_on_loop(std::function<asio::awaitable<void>()> work) {
    const base::TaskHandle task =
        base::spawn_task(io_.get_executor(), "press", [work = std::move(work)](base::CancelToken) { return work(); });
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(until([&] { return task.done(); }));
    return task.error();
  }
  std::string error_text(const std::exception_ptr& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // The first press, stopped: idle once its warm stop is over.
  void first_press_to_idle(FakeProxyScript script, bool hold_for_segment_done = true) {
    proxy_.add_script("mistral", std::move(script));
    make_client();
    client_->request_warm_segments();
    // The last turn of this press: a frame for turn 5 that comes during the next press is late,
    // while turn 6 belongs to the new one.
    client_->turn_order = 5;
    start();
    ASSERT_TRUE(connected());
    write_chunks(0, 2);
    ASSERT_TRUE(until([&] { return conn(0).audio_bytes >= 2 * kChunkBytes; }));
    if (hold_for_segment_done) {
      // The wait never elapses, so the stop can end only through the proxy's segment_done or a
      // lost socket, not by running out of time.
      clock_.hold_waits_of(SttStopTimings{}.warm_segment_done_timeout_s, [] { return false; });
    }
    client_->request_stop();
    ASSERT_TRUE(until([&] { return client_->segment_idle(); }));
    // Replaces the hold, so that the wait of a later stop can run out.
    clock_.hold_waits_of(0.0, nullptr);
  }
  // The pause policy is needed as well: it makes the stop send the vad_pause frame that the
  // scripts answer.
  static Json warm_session() { return session_created_frame({{"warm_segments", true}, {"force_endpoint_policy", "hard_pause"}}); }

  std::vector<SttToken> press_tokens_;
  std::vector<std::string> press_statuses_;
  std::vector<std::string> press_pauses_sent_;
  int press_config_replays_ = 0;
};

// Takes one socket through two presses. The first ends cleanly and leaves it idle, the second
// takes over the callbacks and streams under its own id, and its stop then goes without a
// segment_done. Frames are sorted by turn while a press runs and are all dropped while the socket
// is idle.
TEST_F(WarmSegmentsOverProxy, TheNextPressStreamsOnTheOpenSocketAndLateFramesOfTheLastOneAreDropped) {
  base::log::Capture logs;
  first_press_to_idle({on_config(send_json(warm_session())),
                       test::on_vad_pause("stop", send_json(typed_frame("segment_done"))),
                       test::on_frame_type("segment_start", send_json(text_delta_frame(" late", {{"turn_order", 5}}))),
                       test::on_frame_type("segment_start", send_json(text_delta_frame(" second", {{"turn_order", 6}}))),
                       test::on_frame_type("segment_start", send_json(text_delta_frame(" plain")))});
  // The warm stop kept the socket: clean, flushed once, not closed.
  EXPECT_TRUE(client_->segment_ended_cleanly());
  EXPECT_TRUE(client_->warm_segments_active());
  EXPECT_EQ(client_->flushes, 1);
  EXPECT_FALSE(task_.done());
  EXPECT_FALSE(conn(0).ended);
  const Json config = *conn(0).frames.at(0).json;
  EXPECT_EQ(config["capabilities"].back(), "warm_segments");
  const std::vector<std::string> first_wire = wire_runs(conn(0));
  ASSERT_GE(first_wire.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(first_wire.begin(), first_wire.begin() + 3),
            (std::vector<std::string>{"config", "audio\u00d72", "vad_pause:stop"}));

  // Idle: every transcript frame belongs to the press that ended.
  proxy_.send_text(0, text_delta_frame(" idle words", {{"turn_order", 9}}).dump());
  // A dropped frame leaves no token to wait for, so the log line shows that it was read.
  ASSERT_TRUE(until([&] {
    for (const std::string& line : logs.messages("corvane.stt")) {
      if (line.find("dropping late frame from an ended press (turn=9 idle=True) [session=sess-9]") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
  EXPECT_TRUE(tokens_.empty());

  const auto press = press_client();
  // Copied before the hooks change over, to show later that the first owner hears nothing of the
  // second press's stop.
  const std::vector<std::string> first_press_pauses = pauses_sent_;
  // The hooks come before the start, so that the start's own "connected" and its replay of the
  // session config already go to the new press.
  client_->adopt_press_hooks(*press);
  ring_.reset();
  // The count is also the index of the next frame, which must be the segment_start.
  const std::size_t frames_before = conn(0).frames.size();
  EXPECT_EQ(run_on_loop([&] { return client_->begin_warm_segment("press-2", ring_.open_stt_reader()); }), nullptr);
  write_chunks(40, 2);
  // Three transcripts answer the segment_start. The one for turn 5 is dropped as the last press's,
  // turn 6 passes, and one without a turn passes too.
  ASSERT_TRUE(until([&] { return press_tokens_.size() == 2; }));
  EXPECT_EQ(press_tokens_[0].text, U" second");
  EXPECT_EQ(press_tokens_[1].text, U" plain");
  EXPECT_EQ(press_tokens_[0].session_id, "press-2");
  EXPECT_TRUE(tokens_.empty());
  EXPECT_EQ(press_statuses_, std::vector<std::string>{"connected"});
  // No new session_created arrives on an open socket, so the new press gets the stored config
  // replayed, once.
  EXPECT_EQ(press_config_replays_, 1);
  EXPECT_FALSE(client_->segment_idle());
  // segment_start with the new id, alone, before the press's audio.
  ASSERT_TRUE(until([&] { return wire_runs(conn(0)).back() == "audio\u00d72"; }));
  const auto record = conn(0);
  ASSERT_GT(record.frames.size(), frames_before + 1);
  // The whole frame is compared, so an extra field would fail as well.
  EXPECT_EQ(record.frames[frames_before].json, Json({{"type", "segment_start"}, {"session_id", "press-2"}}));

  // Not idle: a second start is refused and changes nothing.
  const std::exception_ptr refused =
      run_on_loop([&] { return client_->begin_warm_segment("press-3", ring_.open_stt_reader()); });
  EXPECT_EQ(error_text(refused), "warm segment requested on a socket that is not idle");

  // No segment_done this time: after the wait the press ends unclean.
  client_->request_stop();
  ASSERT_TRUE(until([&] { return client_->segment_idle(); }));
  // The socket still turns idle after an unclean end, so being idle does not by itself mean that
  // it may be reused; the clean flag has to be asked too.
  EXPECT_FALSE(client_->segment_ended_cleanly());
  EXPECT_EQ(client_->flushes, 2);
  // The second press's stop report is the press's own, not the socket's
  // first owner's.
  ASSERT_TRUE(until([&] { return !press_pauses_sent_.empty(); }));
  EXPECT_EQ(press_pauses_sent_, std::vector<std::string>{"stop"});
  EXPECT_EQ(pauses_sent_, first_press_pauses);
  bool warned = false;
  for (const base::log::Record& line : logs.records()) {
    if (line.message.find("no segment_done within 6.0s \u2014 socket will not be reused [session=press-2]") !=
        std::string::npos) {
      warned = line.level == base::log::Level::warning;
    }
  }
  EXPECT_TRUE(warned);

  // Ends the run of an idle socket without a stop, and so without another flush or a failure.
  client_->close_warm_connection();
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(task_.error(), nullptr);
  EXPECT_FALSE(client_->segment_idle());
  EXPECT_FALSE(client_->warm_segments_active());
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(proxy_.accepts(), 1u);
}

TEST_F(WarmSegmentsOverProxy, ACancelledStartChangesNothingAndACancelledWaitLeavesThePressRunning) {
  first_press_to_idle({on_config(send_json(warm_session())),
                       test::on_vad_pause("stop", send_json(typed_frame("segment_done")))});
  const auto press = press_client();
  client_->adopt_press_hooks(*press);
  ring_.reset();
  const base::CancelToken cancelled;
  // Cancelled before the start, so that nothing of the start, above all its segment_start frame,
  // may reach the wire.
  cancelled.cancel();
  const std::exception_ptr refused =
      run_on_loop([&] { return client_->begin_warm_segment("press-2", ring_.open_stt_reader(), cancelled); });
  EXPECT_TRUE(base::is_cancellation(refused));
  // Still idle, so the same socket can take the next start, as it does for press-3.
  EXPECT_TRUE(client_->segment_idle());

  ASSERT_EQ(run_on_loop([&] { return client_->begin_warm_segment("press-3", ring_.open_stt_reader()); }), nullptr);
  const base::TaskHandle waiter = base::spawn_task(
      io_.get_executor(), "wait", [this](base::CancelToken token) { return client_->wait_segment_end(token); });
  // Into its wait first, so the cancellation reaches the wait itself.
  io_.restart();
  // Runs what is ready without waiting, which is enough to bring the waiter to its suspension.
  io_.poll();
  ASSERT_FALSE(waiter.done());
  waiter.cancel();
  ASSERT_TRUE(until([&] { return waiter.done(); }));
  EXPECT_TRUE(waiter.cancelled());
  // Only the waiter was cancelled; the press itself goes on and still takes audio.
  EXPECT_FALSE(client_->segment_idle());
  write_chunks(40, 1);
  ASSERT_TRUE(until([&] { return wire_runs(conn(0)).back() == "audio"; }));
  // Only the press that started announced itself, its audio right behind.
  const auto record = conn(0);
  std::vector<std::string> started;
  std::size_t start = 0;
  for (std::size_t i = 0; i < record.frames.size(); ++i) {
    if (record.frames[i].type() != "segment_start") continue;
    started.push_back(record.frames[i].json->value("session_id", ""));
    start = i;
  }
  // press-2 must not appear: its cancelled start sent nothing.
  EXPECT_EQ(started, std::vector<std::string>{"press-3"});
  ASSERT_LT(start + 1, record.frames.size());
  EXPECT_FALSE(record.frames[start + 1].text);

  client_->close_warm_connection();
  ASSERT_TRUE(run_ended());
  EXPECT_TRUE(failures_.empty());
}

// An idle socket has no press to save, so a drop ends the run quietly. The one flush is from the
// warm stop before it, and the ended press keeps its clean result.
TEST_F(WarmSegmentsOverProxy, ADropWhileIdleRetiresTheSocketWithoutAReconnectOrAFlush) {
  first_press_to_idle({on_config(send_json(warm_session())),
                       test::on_vad_pause("stop", send_json(typed_frame("segment_done")))});
  proxy_.act(0, drop_socket());
  ASSERT_TRUE(run_ended());
  EXPECT_EQ(task_.error(), nullptr);
  EXPECT_EQ(proxy_.accepts(), 1u);
  EXPECT_EQ(client_->flushes, 1);
  EXPECT_TRUE(client_->segment_ended_cleanly());
  // No longer idle once the socket is gone, so nothing can be started on it.
  EXPECT_FALSE(client_->segment_idle());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(WarmSegmentsOverProxy, ADropWhileAPressStreamsReconnectsOnThePressesOwnAudio) {
  first_press_to_idle({on_config(send_json(warm_session())),
                       test::on_vad_pause("stop", send_json(typed_frame("segment_done")))});
  // The script for the second connection, which is to open after the drop.
  proxy_.add_script("mistral", {on_config(send_json(warm_session()))});
  const auto press = press_client();
  client_->adopt_press_hooks(*press);
  ring_.reset();
  ASSERT_EQ(run_on_loop([&] { return client_->begin_warm_segment("press-2", ring_.open_stt_reader()); }), nullptr);
  write_chunks(40, 3);
  // All three chunks have to reach the first connection before the drop, so that the new one can
  // get them only by a resend.
  ASSERT_TRUE(until([&] { return wire_runs(conn(0)).back() == "audio\u00d73"; }));
  proxy_.act(0, drop_socket());
  // The press's unconfirmed audio goes again on the new socket, and its
  // live audio follows there.
  ASSERT_TRUE(until([&] { return proxy_.accepts() == 2 && conn(1).audio_bytes >= 3 * kChunkBytes; }));
  write_chunks(43, 1);
  ASSERT_TRUE(until([&] { return conn(1).audio_bytes >= 4 * kChunkBytes; }));
  std::string press_audio;
  for (const auto& frame : conn(1).frames) {
    if (!frame.text) press_audio += frame.raw;
  }
  // Chunks 40 to 43 in order and once each, the first three resent and the last live. An exact
  // match rules out a gap, a repeat and audio of the first press, which used chunks 0 and 1.
  std::vector<std::int16_t> expected;
  for (std::int64_t i = 40 * kChunkSamples; i < 44 * kChunkSamples; ++i) {
    expected.push_back(static_cast<std::int16_t>((i * 7 + 1) & 0x7fff));
  }
  EXPECT_EQ(press_audio, std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
  // The reconnect signs in with the adopted press's token, not with the "tok-1" the socket was
  // first opened with.
  EXPECT_EQ(conn(1).header("Authorization"), "Bearer tok-2");
  client_->close_warm_connection();
  ASSERT_TRUE(run_ended());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(WarmSegmentsOverProxy, ADropDuringTheWarmStopRetiresItUncleanWithOneFlush) {
  // The socket goes down on the stop frame itself, so no segment_done can come.
  proxy_.add_script("mistral", {on_config(send_json(warm_session())), test::on_vad_pause("stop", drop_socket())});
  make_client();
  client_->request_warm_segments();
  start();
  ASSERT_TRUE(connected());
  write_chunks(0, 2);
  ASSERT_TRUE(until([&] { return conn(0).audio_bytes >= 2 * kChunkBytes; }));
  // With the wait held, only the drop can end the stop.
  clock_.hold_waits_of(SttStopTimings{}.warm_segment_done_timeout_s, [] { return false; });
  client_->request_stop();
  ASSERT_TRUE(run_ended());
  // A warm stop is not worth a reconnect: the run ends, and the press counts as unclean.
  EXPECT_EQ(proxy_.accepts(), 1u);
  EXPECT_FALSE(client_->segment_ended_cleanly());
  EXPECT_EQ(client_->flushes, 1);
  // The press's audio went with the socket before any transcript.
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].reason, "stop_drain");
}

TEST_F(WarmSegmentsOverProxy, OnlyTheJsonTrueConfirmsWarmSegmentsAndOtherwiseTheStopIsCold) {
  // The string, the number and null would pass or fail differently under the loose flag reader;
  // here none of them counts as true.
  for (const Json& announced : {Json("true"), Json(1), Json(nullptr)}) {
    SCOPED_TRACE(announced.dump());
    const std::size_t index = proxy_.accepts();
    proxy_.add_script("mistral", {on_config(send_json(session_created_frame({{"warm_segments", announced}})))});
    clock_ = test::FakeStopClock();
    statuses_.clear();
    make_client();
    client_->request_warm_segments();
    start();
    ASSERT_TRUE(connected());
    EXPECT_FALSE(client_->warm_segments_active());
    client_->request_stop();
    ASSERT_TRUE(run_ended());
    EXPECT_FALSE(client_->segment_idle());
    // The stop closes the socket instead of leaving it idle, which is what makes it cold.
    EXPECT_TRUE(proxy_.wait_until([&](const test::FakeSttProxy& p) { return p.connection(index) && p.connection(index)->ended; }));
  }
  // Confirmed by the proxy but never asked for: not taken.
  const std::size_t index = proxy_.accepts();
  proxy_.add_script("mistral", {on_config(send_json(warm_session()))});
  statuses_.clear();
  // Here the session announces a real true, but request_warm_segments is not called before the
  // start.
  make_client();
  start();
  ASSERT_TRUE(connected());
  EXPECT_FALSE(client_->warm_segments_active());
  client_->request_stop();
  ASSERT_TRUE(run_ended());
  EXPECT_TRUE(proxy_.wait_until([&](const test::FakeSttProxy& p) { return p.connection(index) && p.connection(index)->ended; }));
}

TEST(SttStopTimings, EnvironmentSettingsAreClampedAndAnUnreadableOneKeepsItsDefault) {
  struct Row {
    const char* name;
    const char* value;
    // Points at the one field the row's variable is meant to set.
    double SttStopTimings::*field;
    double expected;
  };
  // Values over a limit stop at it, as 20 becomes 15 for the drain, and those under it are raised,
  // as 0.5 becomes 1 for the warm wait. Text that is no number leaves the default, 4.0 for the
  // drain.
  const std::vector<Row> rows{
      {"STT_DRAIN_TIMEOUT_S", "20", &SttStopTimings::drain_timeout_s, 15.0},
      {"STT_DRAIN_TIMEOUT_S", "-1", &SttStopTimings::drain_timeout_s, 0.0},
      {"STT_DRAIN_TIMEOUT_S", "soon", &SttStopTimings::drain_timeout_s, 4.0},
      {"STT_WARM_SEGMENT_DONE_TIMEOUT_S", "0.5", &SttStopTimings::warm_segment_done_timeout_s, 1.0},
      {"STT_WARM_SEGMENT_DONE_TIMEOUT_S", "99", &SttStopTimings::warm_segment_done_timeout_s, 15.0},
      {"STT_SEND_DRAIN_TIMEOUT_S", "7", &SttStopTimings::send_drain_timeout_s, 5.0},
      {"STT_SEND_DRAIN_TIMEOUT_S", "0", &SttStopTimings::send_drain_timeout_s, 0.0},
      {"STT_STOP_SILENCE_PAD_S", "12", &SttStopTimings::stop_silence_pad_s, 10.0},
      {"STT_STOP_SILENCE_PAD_S", "1.5", &SttStopTimings::stop_silence_pad_s, 1.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "=" + row.value);
    platform::env::ScopedEnv env{{row.name, std::string(row.value)}};
    const SttStopTimings read = read_stt_stop_timings();
    EXPECT_EQ(read.*row.field, row.expected);
    SttStopTimings others = read;
    // With the row's own field put back to its default, the rest must equal the defaults, so a
    // variable cannot change a field that is not its own.
    others.*row.field = SttStopTimings{}.*row.field;
    EXPECT_EQ(others, SttStopTimings{});
  }
}

TEST(SttStopTimings, PadChunksAndTheBaseStopWait) {
  struct Row {
    double pad_s;
    std::int64_t chunk_ms;
    std::int64_t chunks;
  };
  // 2.8 s in 50 ms chunks are 56. A part chunk is left off, as 2.5 gives 2, but there is always at
  // least one, and a chunk length of zero counts as 1 ms.
  for (const Row& row : std::vector<Row>{{2.8, 100, 28}, {2.8, 50, 56}, {0.01, 100, 1}, {0.25, 100, 2}, {1.0, 0, 1000}}) {
    EXPECT_EQ(silence_pad_chunks(row.pad_s, row.chunk_ms), row.chunks) << row.pad_s << " " << row.chunk_ms;
  }
  // Send drain 1.0 + pad 2.8 + drain 4.0 + the 0.5 s close.
  EXPECT_DOUBLE_EQ(cold_stop_wait_s(SttStopTimings{}, 0.5), 8.3);
  SttClientConfig config;
  config.ws_url = "wss://proxy.test/v1/ws";
  SttClientServices services;
  services.stop = SttStopTimings{};
  const FlushCountingClient client(config, STT_DEFAULT_ENDPOINT_PATH, services);
  EXPECT_DOUBLE_EQ(client.stop_task_wait_s(), 8.3);
  // Even all five values and the 0.5 s close add up to only 1.52 s, yet the client asks for 4.0:
  // very short timings do not bring the wait below that.
  services.stop = SttStopTimings{0.0, 0.02, 0.0, 0.0, 1.0};
  const FlushCountingClient quick(config, STT_DEFAULT_ENDPOINT_PATH, services);
  EXPECT_DOUBLE_EQ(quick.stop_task_wait_s(), 4.0);
}

}  // namespace
}  // namespace corvane
