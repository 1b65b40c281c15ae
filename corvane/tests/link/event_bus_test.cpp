// The event bus without sockets: registry, acknowledgement routing, envelope
// numbering and the exact payload of every engine event.
#include "corvane/link/event_bus.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/records/models.h"
#include "corvane/tests/fakes/fake_ws_connection.h"

namespace corvane {
namespace {

using test::FakeWsConnection;
using Clock = std::chrono::system_clock;

// The duration_cast is needed because the tick of system_clock differs between platforms, and a
// coarser one has no implicit conversion from microseconds.
Clock::time_point at_us(std::int64_t us) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(us)));
}

// GoogleTest builds a new fixture for each test, so each starts with an empty registry, no
// callbacks and event ids that begin at 1.
class EventBusTest : public ::testing::Test {
 protected:
  // The bus reads its time through this lambda, which looks at now_ on every call. A test can
  // therefore move the clock by assigning now_, and otherwise time stands still.
  EventBusTest() : bus_("s_engine01", [this] { return now_; }) {}

  // Registers a fake and hands it back for inspection. Since add_client evicts whoever was
  // registered before, a second call in one test replaces the first client instead of adding one
  // beside it.
  std::shared_ptr<FakeWsConnection> connect(std::uint64_t id = 1) {
    auto connection = std::make_shared<FakeWsConnection>(id);
    bus_.add_client(connection);
    return connection;
  }

  // Parses the recorded text again on each call. A missing frame makes at() throw, and broken JSON
  // makes parse() throw, so both end the test with an error instead of reading past the vector.
  static base::Json frame(const FakeWsConnection& connection, std::size_t index) {
    return base::Json::parse(connection.frames.at(index));
  }

  // Has to be declared before bus_, because members are built in declaration order and the bus
  // gets a lambda that reads it. The last three digits are a part of a millisecond:
  // 1700000000123.9 ms must come out as 1700000000123, where rounding would give ...124.
  Clock::time_point now_ = at_us(1'700'000'000'123'900);
  EventBus bus_;
};

// --- Envelope and numbering --------------------------------------------------

TEST_F(EventBusTest, EnvelopeHasItsKeysInOrderAndDropsTheMillisecondFraction) {
  auto client = connect();
  bus_.broadcast("pipeline.stopped", base::Json::parse(R"({"session_id":"s_a"})"));
  ASSERT_EQ(client->frames.size(), 1u);
  // Compared as raw text and not as parsed JSON, so that the order of the keys and the lack of
  // spaces are fixed as well.
  EXPECT_EQ(client->frames[0],
            R"({"v":1,"event_id":1,"ts_ms":1700000000123,"session_id":"s_engine01",)"
            R"("type":"pipeline.stopped","payload":{"session_id":"s_a"}})");
}

TEST_F(EventBusTest, EventIdsAreConsecutiveAndNoIdIsTakenWithoutAClient) {
  // Sent to nobody, so it must leave the counter alone: the first frame the client sees below
  // still has id 1.
  bus_.emit_pre_inject_unavailable("no client yet");
  auto client = connect();
  bus_.emit_pre_inject_unavailable("a");
  bus_.emit_pre_inject_unavailable("b");
  bus_.remove_client(client);
  // Falls between the removal and the return of the same connection. Were an id taken here, "c"
  // would arrive with 4 instead of 3 and a reader would see a gap.
  bus_.emit_pre_inject_unavailable("dropped");
  bus_.add_client(client);
  bus_.emit_pre_inject_unavailable("c");
  ASSERT_EQ(client->frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(frame(*client, i)["event_id"], i + 1);
}

TEST_F(EventBusTest, EnvelopeKeepsTheBusSessionIdWhilePayloadsCarryTheirOwn) {
  auto client = connect();
  bus_.emit_pipeline_started("s_dictation7");
  const base::Json event = frame(*client, 0);
  // The two ids have the same key at different levels: the envelope takes the one given to the bus
  // constructor, the payload the one passed to the emitter.
  EXPECT_EQ(event["session_id"], "s_engine01");
  EXPECT_EQ(event["payload"]["session_id"], "s_dictation7");
}

TEST_F(EventBusTest, PayloadThatCannotBeSerialisedThrowsAndUsesUpItsId) {
  auto client = connect();
  base::Json row = base::Json::object();
  // Json stores such bytes without checking them and refuses only when it is written out, so the
  // exception comes from building the frame and not from this assignment.
  row["bad"] = std::string("\xff\xfe");  // not UTF-8
  EXPECT_THROW(bus_.emit_turn_timing(row), base::Json::type_error);
  EXPECT_TRUE(client->frames.empty());
  bus_.emit_pre_inject_unavailable();
  // The failed event had already taken id 1 before its payload was written, and the id is not
  // given back, so the next good event has 2.
  EXPECT_EQ(frame(*client, 0)["event_id"], 2);
}

TEST_F(EventBusTest, NonAsciiTextArrivesIntact) {
  auto client = connect();
  bus_.emit_session_auto_stopped("s_a", "idle_timeout", "5 \u00b5g caf\u00e9");
  EXPECT_EQ(frame(*client, 0)["payload"]["message"], "5 \u00b5g caf\u00e9");
}

// --- Broadcast failures ------------------------------------------------------

TEST_F(EventBusTest, FailedSendsDropTheConnectionAfterTheBroadcast) {
  // Pairs the way a send ends with the log lines it must leave. Both results drop the connection,
  // but a peer that has simply closed is no news and gives no warning.
  struct Case {
    SendResult result;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{SendResult::Status::closed, ""}, {}},
      {{SendResult::Status::failed, "send timed out after 10.0s"},
       {"Failed to send to client: send timed out after 10.0s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result.error);
    auto client = connect();
    bool done = false;
    // Set up after connect(), so the "Client connected" line is not captured and the comparison of
    // warnings sees only what the send causes.
    base::log::Capture capture;
    bus_.broadcast("audio.amplitude", EventBus::audio_amplitude_payload(0.1, 0.2),
                   [&] { done = true; });
    EXPECT_EQ(bus_.client_count(), 1);  // still registered until the send ends
    // The fake holds its sends open until this call, which lets the test look at the registry both
    // before and after the result arrives.
    client->complete_all(c.result);
    EXPECT_TRUE(done);
    EXPECT_EQ(bus_.client_count(), 0);
    // An exact list, so it also shows that a connection dropped after a bad send leaves no "Client
    // disconnected" line, unlike one taken out with remove_client.
    EXPECT_EQ(capture.messages("corvane.ws_server"), c.warnings);
    bus_.emit_audio_amplitude(0.0, 0.0);
    EXPECT_EQ(client->frames.size(), 1u);  // the second event did not go to it
  }
}

TEST_F(EventBusTest, BroadcastDoneRunsAtOnceWithoutClients) {
  bool done = false;
  // With no send to wait for, the callback has to run inside broadcast itself. A caller that waits
  // for it before going on would otherwise hang whenever nobody is connected.
  bus_.broadcast("audio.amplitude", EventBus::audio_amplitude_payload(0.1, 0.2), [&] { done = true; });
  EXPECT_TRUE(done);
}

// --- Registry --------------------------------------------------------------------

TEST_F(EventBusTest, NewClientEvictsTheOlderOneAndCallbacksFollowTheRegistry) {
  int connected = 0;
  int all_gone = 0;
  bus_.set_client_connected_callback([&] { ++connected; });
  bus_.set_all_clients_disconnected_callback([&] { ++all_gone; });
  base::log::Capture capture;

  auto first = connect(1);
  EXPECT_EQ(connected, 1);
  // The first client finds an empty registry, so nothing is evicted and no close is recorded.
  EXPECT_TRUE(first->closes.empty());

  // Connecting evicts the first client at once, so the count stays at 1 although its handler has
  // not ended yet. The disconnect callback does not run for an eviction, as all_gone is still 0
  // further down.
  auto second = connect(2);
  EXPECT_EQ(connected, 2);
  EXPECT_EQ(bus_.client_count(), 1);
  EXPECT_TRUE(bus_.has_client(second));
  ASSERT_EQ(first->closes.size(), 1u);
  // 1000 is the WebSocket status for a normal closure, so the evicted client is told of an orderly
  // end and not of an error.
  EXPECT_EQ(first->closes[0], std::make_pair(std::uint16_t{1000}, std::string("Replaced by new client")));

  // The first client is no longer registered, and the second still is, so the registry is not
  // empty and the callback stays quiet.
  bus_.remove_client(first);  // the evicted handler ends
  EXPECT_EQ(all_gone, 0);
  bus_.remove_client(second);
  EXPECT_EQ(all_gone, 1);
  // The callback depends on the registry being empty after the call, not on whether the call
  // removed something. It therefore runs a second time here, and whoever sets it must cope with
  // repeated calls.
  bus_.remove_client(first);  // an evicted handler ending after its replacement
  EXPECT_EQ(all_gone, 2);

  // The stale client is announced before the new one is counted, which is why both "connected"
  // lines say 1. Each remove_client call logs a line, even for a connection that was already
  // evicted.
  EXPECT_EQ(capture.messages("corvane.ws_server"),
            (std::vector<std::string>{"Client connected (1 total)",
                                      "New client connecting \u2014 closing 1 stale client(s)",
                                      "Client connected (1 total)", "Client disconnected (1 total)",
                                      "Client disconnected (0 total)",
                                      "Client disconnected (0 total)"}));
}

TEST_F(EventBusTest, FailingEvictionCloseStillDropsTheStaleClient) {
  // The line looked for below is written at debug level, so the threshold has to be lowered before
  // the second client connects.
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  auto first = connect(1);
  // Set after the first client is registered and before the second arrives, so the exception is
  // raised in the middle of the second add_client. It must neither escape from there nor keep the
  // new client out.
  first->throw_on_close = true;
  auto second = connect(2);
  // The threshold does not belong to the fixture and would carry over into later tests, so it is
  // put back by hand. Messages already captured stay available.
  base::log::set_threshold(base::log::Level::info);
  EXPECT_EQ(bus_.client_count(), 1);
  EXPECT_TRUE(bus_.has_client(second));
  bool logged = false;
  // Only the start of the message is matched, since other lines, such as those for connecting, are
  // captured too and the rest of this one is not fixed by the test.
  for (const auto& m : capture.messages("corvane.ws_server")) {
    logged = logged || m.starts_with("Failed to schedule stale client close");
  }
  EXPECT_TRUE(logged);
}

// --- Acknowledgements ----------------------------------------------------------

TEST_F(EventBusTest, InjectAckReachesItsCallbackOnlyWithAStringCommitId) {
  // The optional timing is held as text, so that an expected object can be compared through its
  // dump and a missing one stays distinct from an empty one.
  struct Case {
    const char* frame;
    bool called;
    std::string commit_id;
    std::optional<std::string> timing;
  };
  // The commit_id decides whether the callback runs: the number 7 is not turned into "7", and the
  // frame is dropped. A bad timing is milder: the list [1,2] is passed on as no timing, while k_3
  // is still acknowledged.
  const Case cases[] = {
      {R"({"type":"inject.ack","commit_id":"k_1","timing":{"injected_ts_ms":5}})", true, "k_1",
       R"({"injected_ts_ms":5})"},
      {R"({"type":"inject.ack","commit_id":"k_2"})", true, "k_2", std::nullopt},
      {R"({"type":"inject.ack","commit_id":"k_3","timing":[1,2]})", true, "k_3", std::nullopt},
      {R"({"type":"inject.ack","commit_id":7})", false, "", std::nullopt},
      {R"({"type":"inject.ack"})", false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    bool called = false;
    std::string commit_id;
    std::optional<base::Json> timing;
    // Set again in each round because the lambda captures that round's locals by reference, and
    // these are gone when the round ends.
    bus_.set_inject_ack_callback([&](const std::string& id, const std::optional<base::Json>& t) {
      called = true;
      commit_id = id;
      timing = t;
    });
    bus_.notify_inject_ack(base::Json::parse(c.frame));
    EXPECT_EQ(called, c.called);
    EXPECT_EQ(commit_id, c.commit_id);
    EXPECT_EQ(timing.has_value(), c.timing.has_value());
    // Guards the dereferences: if only one side has a timing, the check above has already reported
    // it.
    if (timing && c.timing) {
      EXPECT_EQ(timing->dump(), *c.timing);
    }
  }
}

// Differs from inject.ack, where a missing or mistyped id stops the call: here the callback still
// runs and gets an empty turn order.
TEST_F(EventBusTest, TurnReconcileAckIsRoutedEvenWithoutAnIntegerTurnOrder) {
  struct Case {
    const char* frame;
    std::optional<std::int64_t> turn_order;
    bool timing;
  };
  // There is no conversion between types: the string "3" and the boolean true both count as no
  // turn order, and the text "x" as no timing. Only the first frame delivers values, 3 and a
  // timing object.
  const Case cases[] = {
      {R"({"type":"inject.turn_reconcile.ack","turn_order":3,"timing":{"applied_ts_ms":9}})", 3, true},
      {R"({"type":"inject.turn_reconcile.ack","turn_order":"3"})", std::nullopt, false},
      {R"({"type":"inject.turn_reconcile.ack","turn_order":true,"timing":"x"})", std::nullopt, false},
      {R"({"type":"inject.turn_reconcile.ack"})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    int calls = 0;
    // Starts at -1, which no case expects, so a callback that never ran cannot be mistaken for one
    // that delivered an empty turn order.
    std::optional<std::int64_t> turn_order = -1;
    bool timing = false;
    bus_.set_turn_reconcile_ack_callback(
        [&](std::optional<std::int64_t> t, const std::optional<base::Json>& tm) {
          ++calls;
          turn_order = t;
          timing = tm.has_value();
        });
    bus_.notify_turn_reconcile_ack(base::Json::parse(c.frame));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(turn_order, c.turn_order);
    EXPECT_EQ(timing, c.timing);
  }
}

TEST_F(EventBusTest, AckCallbacksThatThrowAreSwallowedAndLoggedAtDebug) {
  bus_.set_inject_ack_callback([](const std::string&, const std::optional<base::Json>&) {
    throw std::runtime_error("tracker gone");
  });
  bus_.set_turn_reconcile_ack_callback([](std::optional<std::int64_t>, const std::optional<base::Json>&) {
    throw std::runtime_error("tracker gone");
  });
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  // These frames have no "type" key and still reach the callbacks, so the notify functions rely on
  // their caller to have picked the right one.
  EXPECT_NO_THROW(bus_.notify_inject_ack(base::Json::parse(R"({"commit_id":"k_1"})")));
  EXPECT_NO_THROW(bus_.notify_turn_reconcile_ack(base::Json::parse(R"({"turn_order":1})")));
  base::log::set_threshold(base::log::Level::info);
  // Each entry is a fixed line, a line break and the what() text of the exception. Both appear, so
  // the first failure does not disturb the second acknowledgement.
  EXPECT_EQ(capture.messages("corvane.ws_server"),
            (std::vector<std::string>{"inject.ack callback failed\ntracker gone",
                                      "inject.turn_reconcile.ack callback failed\ntracker gone"}));
}

TEST_F(EventBusTest, AcksWithoutCallbacksAreIgnored) {
  // Both frames carry a valid id, so the missing callback is the one reason why nothing is
  // delivered.
  EXPECT_NO_THROW(bus_.notify_inject_ack(base::Json::parse(R"({"commit_id":"k_1"})")));
  EXPECT_NO_THROW(bus_.notify_turn_reconcile_ack(base::Json::parse(R"({"turn_order":1})")));
}

// --- session.created ---------------------------------------------------------------

TEST_F(EventBusTest, SessionCreatedIsKeptAndReplayedWithAFreshIdEachTime) {
  // Never registered with the bus: send_session_created writes to the connection it is given,
  // whether or not that is a client.
  auto early = std::make_shared<FakeWsConnection>(9);
  bus_.send_session_created(early);
  EXPECT_TRUE(early->frames.empty());  // nothing announced yet

  Session session;
  session.session_id = "s_0a1b2c3d";
  bus_.emit_session_created(session);  // no client: kept, no id taken

  auto first = connect(1);
  // Registering alone replays nothing; this explicit call does, as the single frame counted below
  // shows. The same holds for the second client.
  bus_.send_session_created(first);
  auto second = connect(2);
  bus_.send_session_created(second);
  ASSERT_EQ(first->frames.size(), 1u);
  ASSERT_EQ(second->frames.size(), 1u);
  EXPECT_EQ(frame(*first, 0)["event_id"], 1);
  // The stored session is wrapped in a new envelope for each replay, so the second client gets id
  // 2 and not a copy of the first frame.
  EXPECT_EQ(frame(*second, 0)["event_id"], 2);
  EXPECT_EQ(frame(*second, 0)["type"], "session.created");
  EXPECT_EQ(frame(*second, 0)["payload"].dump(),
            R"({"session_id":"s_0a1b2c3d","protocol_version":1,"sample_rate_hz":16000})");
}

TEST_F(EventBusTest, SessionCreatedSendFailureIsOnlyLogged) {
  // Stored while nobody is connected; without an announced session the sends below would produce
  // no frame to fail.
  bus_.emit_session_created(Session{});
  auto client = connect();
  base::log::Capture capture;
  bus_.send_session_created(client);
  // A closed peer leaves no log line, while the "failed" result below leaves one with its error
  // text. The same connection can be used twice because this kind of failure does not drop it.
  client->complete_all({SendResult::Status::closed, ""});
  bus_.send_session_created(client);
  client->complete_all({SendResult::Status::failed, "broken pipe"});
  EXPECT_EQ(bus_.client_count(), 1);  // its handler unregisters it, not this send
  EXPECT_EQ(capture.messages("corvane.ws_server"),
            std::vector<std::string>{"Failed to send session.created to client: broken pipe"});
}

// --- Catalogue payloads ----------------------------------------------------------

struct PayloadCase {
  const char* name;
  // Takes the bus as an argument, so the table entries need no captures and run against the bus of
  // the fixture.
  std::function<void(EventBus&)> emit;
  const char* type;
  // Matched against the dump of the parsed payload, character by character, so key order and the
  // form of numbers such as 0.0 count too.
  const char* payload;
};

TEST_F(EventBusTest, EveryEventHasItsExactPayload) {
  // Cases come in pairs where a key may be missing: one with defaults, one with values. That fixes
  // which keys stay with an empty value, such as code "" and overflow_count 0 in audio.status, and
  // which vanish, such as an empty request_id.
  const PayloadCase cases[] = {
      {"pause rounds speech_prob to 3 decimals",
       [](EventBus& b) {
         VadState vad;
         // Set to a value that must not turn up in the payload, which has no time of its own.
         vad.ts_ms = 99;
         vad.is_speech = true;
         vad.speech_prob = 0.12345;
         vad.derived_state = PauseState::SOFT_PAUSE;
         vad.silence_duration_ms = 310;
         b.emit_audio_pause(vad);
       },
       "audio.pause",
       R"({"derived_state":"soft_pause","silence_duration_ms":310,"speech_prob":0.123,"is_speech":true})"},
      {"amplitude rounds to 4 decimals", [](EventBus& b) { b.emit_audio_amplitude(0.00004, 1.0); },
       "audio.amplitude", R"({"rms":0.0,"peak":1.0})"},
      {"amplitude keeps 4 decimals", [](EventBus& b) { b.emit_audio_amplitude(0.123456, 0.98765); },
       "audio.amplitude", R"({"rms":0.1235,"peak":0.9877})"},
      {"audio status with only the required texts",
       [](EventBus& b) { b.emit_audio_status("mic", "warning", "Microphone muted"); }, "audio.status",
       R"({"kind":"mic","level":"warning","message":"Microphone muted","code":"","overflow_count":0})"},
      {"audio status with every field",
       [](EventBus& b) {
         b.emit_audio_status("mic", "error", "No mic", "mic_start_failure", 3, "r_1", "a_1");
       },
       "audio.status",
       R"({"kind":"mic","level":"error","message":"No mic","code":"mic_start_failure",)"
       R"("overflow_count":3,"request_id":"r_1","start_attempt_id":"a_1"})"},
      {"stt activity counts code points, never sends text",
       [](EventBus& b) {
         SttToken token;
         token.ts_ms = 1234;
         // Six code points: four for the word, one space and one emoji. Counting UTF-8 bytes would
         // give 10 and UTF-16 units 7, so the case tells the three apart.
         token.text = U"caf\u00e9 \U0001F600";
         b.emit_stt_activity(token);
       },
       "stt.activity", R"({"ts_ms":1234,"char_count":6})"},
      {"stt activity of an empty token",
       [](EventBus& b) {
         // An empty text does not suppress the event: it is still sent, with a count of 0.
         SttToken token;
         token.ts_ms = 5;
         b.emit_stt_activity(token);
       },
       "stt.activity", R"({"ts_ms":5,"char_count":0})"},
      {"stt status defaults", [](EventBus& b) { b.emit_stt_status(); }, "stt.status",
       R"({"state":"failed","code":"","reason":"","message":"","retryable":false,"attempts":0})"},
      {"stt status given",
       [](EventBus& b) {
         b.emit_stt_status({.state = "reconnecting", .code = "c", .reason = "r", .message = "m",
                            .retryable = true, .attempts = 2});
       },
       "stt.status",
       R"({"state":"reconnecting","code":"c","reason":"r","message":"m","retryable":true,"attempts":2})"},
      {"turn timing is the row",
       [](EventBus& b) { b.emit_turn_timing(base::Json::parse(R"({"turn":2,"commit_ids":["k_1"]})")); },
       "turn.timing", R"({"turn":2,"commit_ids":["k_1"]})"},
      {"pipeline started with only the session", [](EventBus& b) { b.emit_pipeline_started("s_1"); },
       "pipeline.started", R"({"session_id":"s_1"})"},
      {"pipeline started leaves out empty maps and texts, keeps capture_live_ms 0",
       [](EventBus& b) {
         // An empty object is treated like a device that was not given, and its key is left out. A
         // capture_live_ms of 0 is a real measurement and stays, so absence has to be told apart
         // from zero.
         b.emit_pipeline_started("s_1", {.requested_device = base::Json::object(),
                                         .resolved_device = base::Json::parse(R"({"name":"USB"})"),
                                         .capture_live_ms = 0});
       },
       "pipeline.started", R"({"session_id":"s_1","resolved_device":{"name":"USB"},"capture_live_ms":0})"},
      {"pipeline started with everything",
       [](EventBus& b) {
         b.emit_pipeline_started("s_1", {.request_id = "r",
                                         .start_attempt_id = "a",
                                         .requested_device = base::Json::parse(R"({"n":1})"),
                                         .resolved_device = base::Json::parse(R"({"n":2})"),
                                         .opened_device = base::Json::parse(R"({"n":3})"),
                                         .fallback_reason = "missing",
                                         .capture_live_ms = 87});
       },
       "pipeline.started",
       R"({"session_id":"s_1","request_id":"r","start_attempt_id":"a","requested_device":{"n":1},)"
       R"("resolved_device":{"n":2},"opened_device":{"n":3},"fallback_reason":"missing","capture_live_ms":87})"},
      {"pipeline stopped without request id", [](EventBus& b) { b.emit_pipeline_stopped("s_1"); },
       "pipeline.stopped", R"({"session_id":"s_1"})"},
      {"pipeline stopped with request id", [](EventBus& b) { b.emit_pipeline_stopped("s_1", "r_9"); },
       "pipeline.stopped", R"({"session_id":"s_1","request_id":"r_9"})"},
      {"session stats are flat after session_id",
       [](EventBus& b) { b.emit_session_stats("s_1", base::Json::parse(R"({"b":1,"a":[2]})")); },
       "session.stats", R"({"session_id":"s_1","b":1,"a":[2]})"},
      {"auto stopped", [](EventBus& b) { b.emit_session_auto_stopped("s_1", "max_duration", "Too long"); },
       "session.auto_stopped", R"({"session_id":"s_1","reason":"max_duration","message":"Too long"})"},
      {"pressure",
       [](EventBus& b) {
         // The last argument becomes at_ms as given, independent of the envelope's time, and the
         // metrics object is passed through unchanged.
         b.emit_pipeline_pressure("degraded", {"loop lag 120ms", "backlog 2s"},
                                  base::Json::parse(R"({"loop_lag_p95_ms":120.5})"), 4200);
       },
       "pipeline.pressure",
       R"({"state":"degraded","reasons":["loop lag 120ms","backlog 2s"],"metrics":{"loop_lag_p95_ms":120.5},"at_ms":4200})"},
      {"pre-inject unavailable without message", [](EventBus& b) { b.emit_pre_inject_unavailable(); },
       "pre_inject.unavailable", R"({"message":""})"},
      {"recording saved",
       [](EventBus& b) {
         b.emit_recording_saved({.session_id = "s_1", .file_name = "rec_s_1.wav", .duration_s = 12.5,
                                 .file_size_bytes = 400044, .sample_rate = 16000});
       },
       "recording.saved",
       R"({"session_id":"s_1","file_name":"rec_s_1.wav","duration_s":12.5,"file_size_bytes":400044,"sample_rate":16000})"},
      {"recording uploaded", [](EventBus& b) { b.emit_recording_uploaded({.session_id = "s_1"}); },
       "recording.uploaded", R"({"session_id":"s_1","success":false,"gcs_uri":"","error":""})"},
  };
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new connection for each case evicts the one before, so frame 0 always belongs to the case
    // at hand. The event id keeps rising over the loop, which is why only type and payload are
    // compared.
    auto client = std::make_shared<FakeWsConnection>();
    bus_.add_client(client);
    c.emit(bus_);
    ASSERT_EQ(client->frames.size(), 1u);
    const base::Json event = frame(*client, 0);
    EXPECT_EQ(event["type"], c.type);
    EXPECT_EQ(event["payload"].dump(), c.payload);
  }
}

TEST_F(EventBusTest, EmittersWithoutAClientSendNothing) {
  bus_.emit_audio_amplitude(0.5, 0.5);
  bus_.emit_stt_status();
  // Covers a text event next to the two status events: it is counted as dropped, but takes no
  // event id either.
  bus_.emit_inject_commit(InjectCommit{});
  auto client = connect();
  bus_.emit_pre_inject_unavailable();
  // The three emits above would have pushed this to 4 had they used up ids.
  EXPECT_EQ(frame(*client, 0)["event_id"], 1);
}

TEST_F(EventBusTest, TextEventsWithoutAClientAreCountedAndLogged) {
  base::log::Capture capture;
  InjectCommit commit;
  commit.commit_id = "k_1";
  commit.session_id = "s_1";
  bus_.emit_inject_commit(commit);
  TurnReconcileEvent reconcile;
  reconcile.session_id = "s_1";
  reconcile.turn_order = 4;
  bus_.emit_turn_reconcile(reconcile);
  // One counter serves both kinds of text event, so the reconcile is number 2 and its log line
  // says dropped=2.
  EXPECT_EQ(bus_.dropped_text_events(), 2);
  EXPECT_EQ(capture.messages("corvane.ws_server"),
            (std::vector<std::string>{
                "inject.commit dropped \u2014 no client connected (commit_id=k_1, session_id=s_1, dropped=1)",
                "inject.turn_reconcile dropped \u2014 no client connected (turn_order=4, session_id=s_1, dropped=2)"}));
  // Connects only after the log has been compared, since this adds a line of its own. The returned
  // pointer is not kept, so the registry has to hold the client for the next commit to be
  // delivered.
  connect();
  bus_.emit_inject_commit(commit);
  // The counter is a running total: a new client does not reset it, and a delivered commit does
  // not raise it.
  EXPECT_EQ(bus_.dropped_text_events(), 2);
}

// --- inject.commit -------------------------------------------------------------------

InjectCommit sample_commit(std::u32string text) {
  InjectCommit commit;
  commit.commit_id = "k_0000abcd";
  commit.session_id = "s_dictation";
  commit.boundary_kind = BoundaryKind::SENTENCE_END;
  // Must be read before the move below, which leaves text in an unspecified state.
  commit.char_count = static_cast<std::int64_t>(text.size());
  // Fixed at 2 whatever text is passed, so the payload shows the value from the commit and not a
  // fresh count.
  commit.word_count = 2;
  commit.final_text = std::move(text);
  commit.emit_seq = 7;
  commit.last_token_ts_ms = 11;
  commit.buffer_age_ms_at_dispatch = 22;
  commit.pause_state_at_emit = "hard_pause";
  commit.last_speech_frame_ts_ms = 33;
  return commit;
}

TEST_F(EventBusTest, InjectCommitPayloadKeysAndPresence) {
  struct Case {
    const char* name;
    std::function<void(InjectCommit&)> change;
    const char* payload;
    std::vector<std::string> warnings;
  };
  // The head and the tail are the same for all cases, and each case supplies what lies between
  // them. This pins the place of the optional keys: after prefix_action and before t_emit_ms.
  const char* head = R"({"commit_id":"k_0000abcd","boundary_kind":"sentence_end","text":"Hello, world.",)"
                     R"("char_count":13,"word_count":2,"prefix_action":"keep_space",)";
  const char* tail = R"("t_emit_ms":1700000000123,"last_token_ts_ms":11,"buffer_age_ms_at_dispatch":22,)"
                     R"("pause_state_at_emit":"hard_pause","last_speech_frame_ts_ms":33})";
  // In "Hello, world." the comma is at 5, the full stop at 12, and the length is 13. So {12, 5}
  // comes out sorted as [5,12], {0} points at the letter H and is dropped silently, and {5, 13}
  // loses even the valid 5, because one index past the end rejects the whole set with a warning.
  const Case cases[] = {
      {"no optional keys", [](InjectCommit&) {}, R"("session_id":"s_dictation","emit_seq":7,)", {}},
      {"back-delete keys sit between prefix_action and session_id",
       [](InjectCommit& c) {
         c.delete_preceding_count = 1;
         c.delete_preceding_char = U" ";
       },
       R"("delete_preceding_count":1,"delete_preceding_char":" ","session_id":"s_dictation","emit_seq":7,)",
       {}},
      {"turn order when present", [](InjectCommit& c) { c.turn_order = 4; },
       R"("session_id":"s_dictation","emit_seq":7,"turn_order":4,)", {}},
      {"command positions on marks",
       [](InjectCommit& c) { c.formatted = FormattedText{c.final_text, {12, 5}, {}}; },
       R"("session_id":"s_dictation","emit_seq":7,"command_positions":[5,12],)", {}},
      {"a position on a letter is dropped",
       [](InjectCommit& c) { c.formatted = FormattedText{c.final_text, {0}, {}}; },
       R"("session_id":"s_dictation","emit_seq":7,)", {}},
      {"an out-of-range position rejects the set",
       [](InjectCommit& c) { c.formatted = FormattedText{c.final_text, {5, 13}, {}}; },
       R"("session_id":"s_dictation","emit_seq":7,)",
       {"inject.commit k_0000abcd: command_positions omitted (index_out_of_range)"}},
      {"a formatted text that is not the final text",
       [](InjectCommit& c) { c.formatted = FormattedText{U"Hello, world", {5}, {}}; },
       R"("session_id":"s_dictation","emit_seq":7,)",
       {"inject.commit k_0000abcd: command_positions omitted (formatted_text_differs_from_final_text)"}},
      {"corrections in order with their three keys",
       [](InjectCommit& c) {
         // The lists are the last optional keys, after emit_seq. While they are empty, as in the
         // first case, their keys are left out.
         c.corrections = {{"wrold", "world", "symspell"}};
         c.phonetic_corrections = {{"hullo", "Hello", "phonetic"}};
       },
       R"("session_id":"s_dictation","emit_seq":7,)"
       R"("corrections":[{"original":"wrold","corrected":"world","reason":"symspell"}],)"
       R"("phonetic_corrections":[{"original":"hullo","corrected":"Hello","reason":"phonetic"}],)",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = std::make_shared<FakeWsConnection>();
    bus_.add_client(client);
    // Built anew in each round so that the change made by one case cannot leak into the next.
    InjectCommit commit = sample_commit(U"Hello, world.");
    c.change(commit);
    // Starts after add_client, whose connect and eviction lines would otherwise be counted as
    // warnings of the commit.
    base::log::Capture capture;
    bus_.emit_inject_commit(commit);
    ASSERT_EQ(client->frames.size(), 1u);
    const base::Json event = frame(*client, 0);
    EXPECT_EQ(event["type"], "inject.commit");
    EXPECT_EQ(event["payload"].dump(), std::string(head) + c.payload + tail);
    EXPECT_EQ(capture.messages("corvane.ws_server"), c.warnings);
  }
}

TEST_F(EventBusTest, InjectCommitKeepsTheLexicalColonButNotColonic) {
  struct Case {
    std::u32string text;
    bool kept;
  };
  // Position 0 is a letter in all three texts, so it survives only if a whole word naming a mark
  // starts there. "colonic" begins with the same letters but runs on, and "PERIOD" shows that case
  // does not matter.
  const Case cases[] = {{U"Colon then", true}, {U"colonic", false}, {U"PERIOD", true}};
  for (const Case& c : cases) {
    auto client = std::make_shared<FakeWsConnection>();
    bus_.add_client(client);
    InjectCommit commit = sample_commit(c.text);
    // Uses the same text as the commit: a differing one would lose its positions for that reason,
    // and the "colonic" case would pass without testing the word rule.
    commit.formatted = FormattedText{c.text, {0}, {}};
    bus_.emit_inject_commit(commit);
    EXPECT_EQ(frame(*client, 0)["payload"].contains("command_positions"), c.kept);
  }
}

TEST_F(EventBusTest, InjectCommitEmitTimeIsReadBeforeTheEnvelopeTime) {
  // A bus of its own with a clock that moves on by 1 ms at each reading. With the fixture's still
  // clock both times would be equal and their order could not be seen.
  EventBus bus("s_engine01", [this] {
    now_ += std::chrono::milliseconds(1);
    return now_;
  });
  auto client = std::make_shared<FakeWsConnection>();
  bus.add_client(client);
  bus.emit_inject_commit(sample_commit(U"Hi."));
  const base::Json event = frame(*client, 0);
  // The strict comparison fails both if one reading served for the two fields and if the
  // envelope's time were read first.
  EXPECT_LT(event["payload"]["t_emit_ms"].get<std::int64_t>(), event["ts_ms"].get<std::int64_t>());
}

// --- inject.turn_reconcile -------------------------------------------------------------

TEST_F(EventBusTest, TurnReconcilePayloads) {
  struct Case {
    const char* name;
    TurnReconcileEvent reconcile;
    const char* payload;
    std::vector<std::string> warnings;
  };
  // "  abc   defgh " has 14 code points and 2 words, and is sent untrimmed. In "Yes. No" the full
  // stop is at 3, so {3, 3, 0} loses its duplicate and the letter at 0 and leaves [3]. In "Yes."
  // index 4 equals the length, so the valid 3 goes too. A missing turn order is null in the
  // payload but None in the warning, and no_change and words_only appear only when true.
  const Case cases[] = {
      {"a seal",
       {.session_id = "s_1", .turn_order = 3, .emit_seq = 9, .no_change = true},
       R"({"session_id":"s_1","turn_order":3,"text":"","char_count":0,"word_count":0,"emit_seq":9,"no_change":true})",
       {}},
      {"whitespace runs separate nothing",
       {.session_id = "s_1", .turn_order = 1, .text = U"  abc   defgh ", .emit_seq = 2},
       R"({"session_id":"s_1","turn_order":1,"text":"  abc   defgh ","char_count":14,"word_count":2,"emit_seq":2})",
       {}},
      {"verbatim replacement without a turn order, positions kept",
       {.session_id = "s_1", .text = U"Yes. No", .command_positions = {3, 3, 0}, .emit_seq = 5,
        .words_only = true},
       R"({"session_id":"s_1","turn_order":null,"text":"Yes. No","char_count":7,"word_count":2,)"
       R"("emit_seq":5,"command_positions":[3],"words_only":true})",
       {}},
      {"rejected positions are left out with a warning",
       {.session_id = "s_1", .text = U"Yes.", .command_positions = {3, 4}, .emit_seq = 4},
       R"({"session_id":"s_1","turn_order":null,"text":"Yes.","char_count":4,"word_count":1,"emit_seq":4})",
       {"inject.turn_reconcile turn=None seq=4: command_positions omitted (index_out_of_range)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = std::make_shared<FakeWsConnection>();
    bus_.add_client(client);
    base::log::Capture capture;
    bus_.emit_turn_reconcile(c.reconcile);
    ASSERT_EQ(client->frames.size(), 1u);
    const base::Json event = frame(*client, 0);
    EXPECT_EQ(event["type"], "inject.turn_reconcile");
    EXPECT_EQ(event["payload"].dump(), c.payload);
    // Also compared for the cases without warnings, so a position dropped for pointing at a letter
    // has to stay silent here as well.
    EXPECT_EQ(capture.messages("corvane.ws_server"), c.warnings);
  }
}

}  // namespace
}  // namespace corvane
