// The phone relay client over a scripted relay: the gates and the
// back-off, the address check, the frames it writes and their key order,
// the phone's buttons and audio, releasing everything when the link, the
// phone, the feature or the identity goes, one attempt at a time, and the
// close of a socket the relay never registers.
#include <gtest/gtest.h>

#include <random>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/relay/relay_endpoint.h"
#include "app/hotkeys/relay/relay_phone_mic_source.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/relay/relay_fakes.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr const char* kConnected = R"({"type":"connected","appName":"Ovelin Dareduziv","version":"1.0"})";
constexpr const char* kStatusOff = R"({"type":"status","dictating":false})";
constexpr const char* kReady = R"({"type":"relay_ready","session_id":"s-1"})";

std::string button(const PhoneButtonEvent& e) {
  return e.action + (e.pressed ? " down " : " up ") + e.deviceName + "/" + e.buttonName;
}

class RelayClientTest : public ::testing::Test {
 protected:
  RelayClientTest() { flags.mobileMicEnabled = true; }

  RelayClientDeps deps() {
    return RelayClientDeps{
        .logging = logging.service,
        .scheduler = scheduler,
        .dialer = dialer,
        .onHIDButtonEvent = [this](const PhoneButtonEvent& e) { buttons.push_back(button(e)); },
        .activeToken = [this] { return token; },
        .impersonating = [this] { return impersonating; },
        .currentFlags = [this] { return FeatureFlag(flags); },
        .listenToFlags = [this](std::function<void(const FeatureFlag&)> l) { return flagListeners.add(std::move(l)); },
        .stopListeningToFlags = [this](uiruntime::ListenerId id) { flagListeners.remove(id); },
        .socketBaseUrl = [this] { return baseUrl; },
        .hostName = [this] { return hostName; },
        .random = [this](std::uint32_t bound) {
          bounds.push_back(bound);
          return randomAtTop ? bound - 1 : std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(generator);
        },
    };
  }
  RelayRemoteControlServer& client() {
    if (!client_) {
      client_ = std::make_unique<RelayRemoteControlServer>(deps());
      client_->listenToChanges([this] { ++changes; });
      client_->listenToPhoneMicLost([this] { ++lost; });
    }
    return *client_;
  }
  void start() { runTask(client().start()); }
  // Started, the first dial answered.
  std::shared_ptr<FakeRelaySocket> open() {
    start();
    EXPECT_EQ(dialer.dials.size(), 1u);
    return dialer.answer(0);
  }
  std::shared_ptr<FakeRelaySocket> openRegistered() {
    auto socket = open();
    socket->text(kReady);
    return socket;
  }
  void publishFlags(bool mobileMic) {
    flags.mobileMicEnabled = mobileMic;
    flagListeners.notify(FeatureFlag(flags));
  }
  Strings warnings() { return logging.messages("RemoteControlServer", LogLevel::warning); }
  Strings infos() { return logging.messages("RemoteControlServer", LogLevel::info); }
  bool logged(const std::string& line) {
    for (const auto& list : {infos(), warnings()}) {
      if (std::find(list.begin(), list.end(), line) != list.end()) return true;
    }
    return false;
  }

  RecordedLogging logging;
  FakeScheduler scheduler;
  FakeRelayDialer dialer;
  Strings buttons;
  std::optional<std::string> token = "token-a";
  bool impersonating = false;
  FeatureFlagFields flags;
  uiruntime::Listeners<FeatureFlag> flagListeners;
  std::string baseUrl = "ws://127.0.0.1:8000";
  std::optional<std::string> hostName = "ward-pc.example.org";
  std::mt19937 generator{20260112};
  bool randomAtTop = false;
  std::vector<std::uint32_t> bounds;
  int changes = 0;
  int lost = 0;
  std::unique_ptr<RelayRemoteControlServer> client_;
};

TEST_F(RelayClientTest, BackoffStaysInItsRangeAndItsBoundGrowsToTheCap) {
  start();
  // Seeded draws at attempts 0 and 5 stay within their ranges.
  for (int attempt = 0; attempt < 7; ++attempt) {
    ASSERT_EQ(client().attempt(), attempt);
    const auto delay = client().backoffDelay();
    EXPECT_GE(delay, 250ms);
    EXPECT_LE(delay, attempt == 0 ? 1999ms : attempt >= 5 ? 59999ms : 60000ms);
    const std::size_t dials = dialer.dials.size();
    dialer.refuse(dials - 1, "refused");
    for (int second = 0; second < 60 && dialer.dials.size() == dials; ++second) scheduler.advance(1s);
    ASSERT_EQ(dialer.dials.size(), dials + 1);
  }
  // Each refusal drew once for its back-off plus once for the check above.
  const std::vector<std::uint32_t> expected{1750, 3750, 7750, 15750, 31750, 59750, 59750};
  std::vector<std::uint32_t> perAttempt;
  for (std::size_t i = 0; i < bounds.size(); i += 2) perAttempt.push_back(bounds[i]);
  EXPECT_EQ(perAttempt, expected);
}

TEST_F(RelayClientTest, TheRetryComesExactlyAtTheBackoffDelay) {
  randomAtTop = true;
  start();
  dialer.refuse(0, "HTTP 401");
  EXPECT_TRUE(logged("Relay connect failed: HTTP 401"));
  scheduler.advance(1998ms);
  EXPECT_EQ(dialer.dials.size(), 1u);
  scheduler.advance(1ms);
  ASSERT_EQ(dialer.dials.size(), 2u);
  EXPECT_TRUE(logged("Connecting to relay (attempt 2)"));
}

struct UrlRow {
  std::string base;
  std::string dialed;  // empty: refused
  std::string refusal;
};

class RelayUrlTest : public RelayClientTest, public ::testing::WithParamInterface<UrlRow> {};

TEST_P(RelayUrlTest, LoopbackMayBePlainAnythingElseNeedsWssAndARefusalIsRetried) {
  baseUrl = GetParam().base;
  start();
  if (!GetParam().dialed.empty()) {
    ASSERT_EQ(dialer.dials.size(), 1u);
    EXPECT_EQ(dialer.dials[0].url.toString(QUrl::FullyEncoded).toStdString(), GetParam().dialed);
    EXPECT_EQ(dialer.dials[0].authorization, "Bearer token-a");
    return;
  }
  EXPECT_TRUE(dialer.dials.empty());
  EXPECT_TRUE(logged("Relay connect failed: " + GetParam().refusal)) << GetParam().base;
  EXPECT_EQ(client().attempt(), 1);
  scheduler.advance(2s);
  EXPECT_TRUE(logged("Connecting to relay (attempt 2)"));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RelayUrlTest,
    ::testing::Values(
        UrlRow{"ws://127.0.0.1:8000", "ws://127.0.0.1:8000/v1/tarvik/dareduziv/remote/ws?role=desktop&device_name=ward-pc", ""},
        UrlRow{"ws://localhost:8000", "ws://localhost:8000/v1/tarvik/dareduziv/remote/ws?role=desktop&device_name=ward-pc", ""},
        UrlRow{"ws://[::1]:8000", "ws://[::1]:8000/v1/tarvik/dareduziv/remote/ws?role=desktop&device_name=ward-pc", ""},
        UrlRow{"wss://relay.example.org", "wss://relay.example.org/v1/tarvik/dareduziv/remote/ws?role=desktop&device_name=ward-pc", ""},
        UrlRow{"ws://relay.example.org", "", "Refusing unencrypted relay connection to relay.example.org; wss:// required"},
        UrlRow{"ws://127.0.0.2.example.org", "", "Refusing unencrypted relay connection to 127.0.0.2.example.org; wss:// required"},
        UrlRow{"https://relay.example.org", "", "Relay URL must use wss:// (got https://)"},
        UrlRow{"ws://", "", "Invalid relay URL"},
        UrlRow{"wss://exa mple.org", "", "Invalid relay URL"}));

TEST(RelayDeviceName, TheHostNameBeforeItsFirstDotOrDesktop) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> rows{
      {"ward-pc.example.org", "ward-pc"}, {" ward pc .lan", "ward pc"}, {"", "Desktop"},
      {" .example.org", "Desktop"},       {std::nullopt, "Desktop"},   {"plain", "plain"}};
  for (const auto& [host, name] : rows) EXPECT_EQ(relayDeviceName(host), name) << host.value_or("(none)");
  EXPECT_EQ(relayUrl("wss://r.example.org?x=1", "ward pc"),
            "wss://r.example.org?x=1/v1/tarvik/dareduziv/remote/ws&role=desktop&device_name=ward%20pc");
}

TEST_F(RelayClientTest, GatesRetryEveryFiveSecondsWithoutRaisingTheAttempt) {
  token.reset();
  start();
  EXPECT_TRUE(dialer.dials.empty());
  token = "token-a";
  flags.mobileMicEnabled = false;
  scheduler.advance(5s);
  EXPECT_TRUE(dialer.dials.empty());
  flags.mobileMicEnabled = true;
  impersonating = true;
  scheduler.advance(5s);
  EXPECT_TRUE(logged("Impersonating — not registering with relay until it ends"));
  EXPECT_TRUE(dialer.dials.empty());
  impersonating = false;
  scheduler.advance(5s);
  EXPECT_EQ(dialer.dials.size(), 1u);
  EXPECT_EQ(client().attempt(), 0);
}

TEST_F(RelayClientTest, RegistersOnRelayReadyAndPingsFromTheStart) {
  auto socket = open();
  EXPECT_TRUE(logged("Relay socket open, awaiting relay_ready"));
  // Before relay_ready nothing but relay_ping is written: a ping gets no
  // pong, and the greeting is dropped.
  socket->text(R"({"type":"ping"})");
  EXPECT_TRUE(socket->sent.empty());
  scheduler.advance(9s);
  socket->text(kReady);
  scheduler.advance(16s);
  EXPECT_EQ(socket->sent, Strings{R"({"type":"relay_ping"})"});
  EXPECT_TRUE(client().registered());
  EXPECT_EQ(client().relaySessionId(), "s-1");
  EXPECT_TRUE(logged("Registered with relay (session=s-1, device=\"ward-pc\")"));
  // The phone counts as attached since its first ping: only the pong.
  socket->sent.clear();
  socket->text(R"({"type":"ping"})");
  EXPECT_EQ(socket->sent, Strings{R"({"type":"pong"})"});
}

// Frames after registration, and what the phone's side of the client
// wrote and handed the HID service.
struct FrameRow {
  std::string name;
  std::optional<std::string> triggers;
  Strings frames;
  Strings sent;
  Strings buttons;
  Strings warnings;
};

class RelayFrameTest : public RelayClientTest, public ::testing::WithParamInterface<FrameRow> {};

TEST_P(RelayFrameTest, WritesAndForwards) {
  const FrameRow& row = GetParam();
  if (row.triggers) client().setMicStartTriggers(*row.triggers);
  auto socket = openRegistered();
  for (const std::string& frame : row.frames) socket->text(frame);
  EXPECT_EQ(socket->sent, row.sent);
  EXPECT_EQ(buttons, row.buttons);
  EXPECT_EQ(warnings(), row.warnings);
}

const std::string kLong(257, 'x');

INSTANTIATE_TEST_SUITE_P(
    Frames, RelayFrameTest,
    ::testing::Values(
        FrameRow{"PressBeforePeerConnectedGreetsFirst", {}, {R"({"type":"button","action":"pressHold","pressed":true})"},
                 {kConnected, kStatusOff}, {"pressHold down Mobile Remote/pressHold"}, {}},
        FrameRow{"GreetingCarriesTheTriggersLast", "tap", {R"({"type":"peer_connected"})"},
                 {R"({"type":"connected","appName":"Ovelin Dareduziv","version":"1.0","mic_start_triggers":"tap"})", kStatusOff},
                 {}, {}},
        FrameRow{"ButtonWithoutPressedIsARelease", {}, {R"({"type":"peer_connected"})", R"({"type":"button","action":"start"})"},
                 {kConnected, kStatusOff}, {"start up Mobile Remote/start"}, {}},
        FrameRow{"WrongTypesTakeTheDefaults", {}, {R"({"type":"button","action":5,"pressed":"yes"})"},
                 {kConnected, kStatusOff}, {"unknown up Mobile Remote/unknown"}, {}},
        FrameRow{"PeerConnectedAgainReattaches", {}, {R"({"type":"peer_connected"})", R"({"type":"peer_connected"})"},
                 {kConnected, kStatusOff, kConnected, kStatusOff}, {}, {}},
        FrameRow{"NotJsonIsDropped", {}, {"{nope"}, {}, {},
                 {"Failed to parse relay message: [json.exception.parse_error.101] parse error at line 1, column 3: syntax error "
                  "while parsing object key - invalid literal; last read: '{no'; expected string literal"}},
        FrameRow{"NotAnObjectIsDropped", {}, {R"([1,2])"}, {}, {}, {"Failed to parse relay message: not a JSON object"}},
        FrameRow{"TypeAbsentOrNotText", {}, {R"({"action":"start"})", R"({"type":7})"}, {}, {},
                 {"Unknown message type from relay: null", "Unknown message type from relay: 7"}},
        FrameRow{"UnknownType", {}, {R"({"type":"hello"})"}, {}, {}, {"Unknown message type from relay: hello"}},
        FrameRow{"ErrorFrame", {}, {R"({"type":"error","code":4001,"message":"pairing expired"})"}, {}, {},
                 {"Relay error frame: code=4001 message=pairing expired"}},
        FrameRow{"ALongActionIsForwardedAsItCame", {}, {R"({"type":"button","pressed":true,"action":")" + kLong + "\"}"},
                 {kConnected, kStatusOff}, {kLong + " down Mobile Remote/" + kLong}, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RelayClientTest, PeerDisconnectedWhileHeldReleasesOnceThenDetaches) {
  auto socket = openRegistered();
  socket->text(R"({"type":"button","action":"pressHold","pressed":true})");
  socket->text(R"({"type":"button","action":"pressHold","pressed":true})");
  EXPECT_EQ(client().heldButtons().size(), 1u);
  buttons.clear();
  socket->text(R"({"type":"peer_disconnected"})");
  EXPECT_EQ(buttons, Strings{"pressHold up Mobile Remote/pressHold"});
  EXPECT_FALSE(client().peerConnected());
  EXPECT_TRUE(logged("Releasing held Mobile Remote button \"pressHold\" (phone disconnected)"));
  // Not attached: a second one is ignored.
  socket->text(R"({"type":"peer_disconnected"})");
  EXPECT_EQ(buttons.size(), 1u);
}

TEST_F(RelayClientTest, AudioStreamKeepsTheFirstStartAndDropsBytesBeforeIt) {
  auto socket = openRegistered();
  socket->binary("early");
  EXPECT_FALSE(client().phoneAudioStream());
  socket->text(R"({"type":"audio_start","sampleRate":48000,"channels":2})");
  socket->text(R"({"type":"audio_start","sampleRate":8000,"channels":1})");
  EXPECT_TRUE(logged("audio_start while a stream is active — keeping the existing stream"));
  ASSERT_TRUE(client().phoneAudioStream());
  EXPECT_EQ(client().phoneAudioStream()->sampleRate(), 48000);
  EXPECT_TRUE(client().phoneMicLive());
  client().setPhoneMicPreferred(false);
  EXPECT_FALSE(client().phoneMicLive());
  client().setPhoneMicPreferred(true);
  std::vector<QByteArray> heard;
  bool ended = false;
  client().phoneAudioStream()->listen({.chunk = [&](const QByteArray& b) { heard.push_back(b); },
                                       .error = {},
                                       .end = [&] { ended = true; }});
  socket->binary("one");
  socket->binary("two");
  socket->text(R"({"type":"audio_stop"})");
  EXPECT_EQ(heard, (std::vector<QByteArray>{"one", "two"}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(lost, 0);
  EXPECT_FALSE(client().phoneAudioStream());
}

TEST_F(RelayClientTest, ALostLinkWhileStreamingEndsTheStreamAndTellsOnce) {
  auto socket = openRegistered();
  socket->text(R"({"type":"audio_start"})");
  bool ended = false;
  client().phoneAudioStream()->listen({.chunk = {}, .error = {}, .end = [&] { ended = true; }});
  socket->end(1006, "");
  EXPECT_TRUE(ended);
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(logged("Relay socket closed (code=1006 reason=)"));
  EXPECT_TRUE(logged("Phone audio lost mid-stream (relay link lost)"));
  EXPECT_FALSE(client().registered());
  EXPECT_EQ(client().attempt(), 1);
}

TEST_F(RelayClientTest, ThirtySecondsRegisteredResetsTheBackoffAndAnEarlierLossKeepsRaisingIt) {
  start();
  dialer.refuse(0, "down");
  scheduler.advance(2s);
  auto socket = dialer.answer(1);
  socket->text(kReady);
  scheduler.advance(29s);
  socket->end(1001, "gone");
  EXPECT_EQ(client().attempt(), 2);
  scheduler.advance(4s);
  ASSERT_EQ(dialer.dials.size(), 3u);
  socket = dialer.answer(2);
  socket->text(kReady);
  scheduler.advance(30s);
  EXPECT_EQ(client().attempt(), 0);
  EXPECT_TRUE(logged("Relay link stable for 30s — resetting backoff"));
}

TEST_F(RelayClientTest, DictatingStatusGoesOnlyWhilePreferredAndAttached) {
  auto socket = openRegistered();
  client().sendDictatingStatus(true);
  EXPECT_TRUE(socket->sent.empty());
  socket->text(R"({"type":"peer_connected"})");
  client().setPhoneMicPreferred(false);
  socket->sent.clear();
  client().sendDictatingStatus(false);
  EXPECT_TRUE(socket->sent.empty());
  client().setMicStartTriggers("both");
  client().setMicStartTriggers("both");
  EXPECT_EQ(socket->sent, Strings{R"({"type":"config","mic_start_triggers":"both"})"});
}

TEST_F(RelayClientTest, IdentityChangeWithTheSameTokenDoesNothingAnotherReRegisters) {
  auto socket = openRegistered();
  socket->text(R"({"type":"button","action":"pressHold","pressed":true})");
  runTask(client().onIdentityChanged());
  EXPECT_FALSE(socket->closedWith);
  EXPECT_EQ(dialer.dials.size(), 1u);
  token = "token-b";
  runTask(client().onIdentityChanged());
  EXPECT_EQ(socket->closedWith, std::pair(1000, std::string("Identity changed")));
  EXPECT_TRUE(logged("Releasing held Mobile Remote button \"pressHold\" (desktop identity changed)"));
  ASSERT_EQ(dialer.dials.size(), 2u);
  EXPECT_EQ(dialer.dials[1].authorization, "Bearer token-b");
}

TEST_F(RelayClientTest, FeatureOffLeavesTheRelayAndWaitsForItsReturn) {
  auto socket = openRegistered();
  socket->text(R"({"type":"audio_start"})");
  publishFlags(false);
  EXPECT_EQ(socket->closedWith, std::pair(1000, std::string("Feature disabled")));
  EXPECT_EQ(lost, 1);
  scheduler.advance(10s);
  EXPECT_EQ(dialer.dials.size(), 1u);
  publishFlags(true);
  EXPECT_EQ(dialer.dials.size(), 2u);
}

TEST_F(RelayClientTest, StopReleasesAndClosesAndNothingRetries) {
  auto socket = openRegistered();
  socket->text(R"({"type":"button","action":"start","pressed":true})");
  socket->text(R"({"type":"audio_start"})");
  runTask(client().stop());
  EXPECT_EQ(socket->closedWith, std::pair(1001, std::string("Desktop shutting down")));
  EXPECT_EQ(buttons.back(), "start up Mobile Remote/start");
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(socket->listened());
  scheduler.advance(120s);
  EXPECT_EQ(dialer.dials.size(), 1u);
}

TEST_F(RelayClientTest, ADialPastItsTimeoutIsRetriedAndItsLateSocketClosed) {
  start();
  scheduler.advance(10s);
  EXPECT_TRUE(logged("Relay connect failed: Relay dial timed out after 10s"));
  auto late = dialer.answer(0);
  EXPECT_EQ(late->closedWith, std::pair(1001, std::string("Dial timed out")));
  EXPECT_TRUE(logged("Relay dial completed after timeout — closing orphan socket"));
}

TEST_F(RelayClientTest, OneAttemptDialsAtATime) {
  start();
  // A new value of the flags while the first dial is still out.
  flags.flowEnabled = true;
  publishFlags(true);
  EXPECT_EQ(dialer.dials.size(), 1u);
}

TEST_F(RelayClientTest, ASupersededSocketIsClosedAndItsEndTouchesNothing) {
  // Signed in as another account and back while the first dial is out:
  // the first dial carries the token the client holds again.
  start();
  token = "token-b";
  runTask(client().onIdentityChanged());
  token = "token-a";
  runTask(client().onIdentityChanged());
  ASSERT_EQ(dialer.dials.size(), 3u);
  auto live = dialer.answer(2);
  live->text(kReady);
  live->text(R"({"type":"button","action":"pressHold","pressed":true})");
  live->text(R"({"type":"audio_start"})");
  auto old = dialer.answer(0);
  EXPECT_EQ(old->closedWith, std::pair(1001, std::string("Desktop shutting down")));
  EXPECT_EQ(dialer.answer(1)->closedWith, std::pair(1001, std::string("Desktop shutting down")));
  old->end(1000, "bye");
  EXPECT_FALSE(live->closedWith);
  EXPECT_EQ(client().heldButtons().size(), 1u);
  EXPECT_TRUE(client().phoneAudioStream());
  EXPECT_EQ(lost, 0);
  EXPECT_TRUE(client().registered());
}

// A socket that never hears relay_ready stays open and unregistered: the
// relay_pings go on, nothing else is written, and a late relay_ready
// registers it.
TEST_F(RelayClientTest, ASocketNeverRegisteredStaysOpenWithItsRelayPings) {
  auto socket = open();
  scheduler.advance(60s);
  EXPECT_FALSE(socket->closedWith);
  EXPECT_EQ(dialer.dials.size(), 1u);
  EXPECT_FALSE(client().registered());
  EXPECT_EQ(socket->sent, Strings(2, R"({"type":"relay_ping"})"));
  socket->text(kReady);
  EXPECT_TRUE(client().registered());
}

TEST_F(RelayClientTest, ASendErrorIsLoggedAndTheLinkStays) {
  auto socket = openRegistered();
  socket->sendError = "broken pipe";
  socket->text(R"({"type":"peer_connected"})");
  EXPECT_TRUE(logged("Failed to send to relay: broken pipe"));
  EXPECT_TRUE(client().registered());
}

}  // namespace
}  // namespace app::test

namespace app::test {
namespace {

// The relay's phone as the microphone picker sees it: attached, preferred
// and streaming follow the relay, each change is heard, and the picker's
// choice goes to the relay.
TEST_F(RelayClientTest, ThePickerSeesThePhoneThroughTheRelay) {
  auto socket = openRegistered();
  RelayPhoneMicSource phone{client()};
  int heard = 0;
  Unsubscribe stop = phone.listenPhoneMicState([&] { ++heard; });
  EXPECT_EQ(phone.phoneMicState(), (PhoneMicState{.peerConnected = false, .phoneMicPreferred = true}));
  socket->text(R"({"type":"peer_connected"})");
  socket->text(R"({"type":"audio_start"})");
  EXPECT_EQ(phone.phoneMicState(),
            (PhoneMicState{.peerConnected = true, .phoneMicPreferred = true, .streaming = true}));
  EXPECT_GE(heard, 2);
  const int before = heard;
  phone.setPhoneMicPreferred(false);
  EXPECT_FALSE(client().phoneMicPreferred());
  EXPECT_FALSE(client().phoneMicLive());
  EXPECT_EQ(heard, before + 1);
  stop();
  socket->text(R"({"type":"peer_disconnected"})");
  EXPECT_EQ(heard, before + 1);
  EXPECT_FALSE(phone.phoneMicState().peerConnected);
}

}  // namespace
}  // namespace app::test
