// The proxy's phone relay over real loopback sockets: the bearer, the
// pairing and forwarding both ways, relay_ping, the replaced desktop, each
// scripted fault, and the test phone's real-time audio.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "devproxy/replay_proxy.h"
#include "devproxy/test_phone.h"

namespace corvane::tools {
namespace {

using namespace std::chrono_literals;
using base::Json;
using Kind = RelayFrame::Kind;

// Tests that need a relay start their own proxy on loopback, connect a desktop through
// RelayTestSocket and a phone through TestPhone, and read the frames that arrive. Reads are
// strictly in order, so an unexpected frame shows up as a mismatch at the next read. The relay
// object is reached through proxy->relay(): faults are set on it before the desktop connects, and
// its counters are polled where no frame tells that the proxy has caught up. The proxy accepts
// this token without being configured for it.
constexpr char kToken[] = "devproxy-test-token";

std::unique_ptr<ReplayProxy> start_proxy() {
  ReplayProxyOptions options;
  options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
  return std::make_unique<ReplayProxy>(std::move(options));
}

// Constructing the socket performs the upgrade, so a refusal surfaces here as an exception.
std::unique_ptr<RelayTestSocket> desktop(const ReplayProxy& proxy, const char* name = "ward-pc") {
  return std::make_unique<RelayTestSocket>(proxy.socket_base_url(), "desktop", kToken, name);
}

// A frame whose JSON is no object, or has no type, gives "", which then fails a comparison instead
// of ending the test with an exception.
std::string type_of(const RelayFrame& frame) {
  const Json json = frame.json();
  return json.is_object() ? json.value("type", "") : "";
}

TEST(RemoteRelay, TheUpgradeNeedsTheTestAccountsBearerAndARole) {
  const auto proxy = start_proxy();
  // A wrong token, an empty one, and the right token with a role the relay does not know.
  const struct {
    const char* role;
    const char* token;
  } refused[] = {{"desktop", "someone-else"}, {"desktop", ""}, {"tablet", kToken}};
  for (const auto& row : refused) {
    SCOPED_TRACE(std::string(row.role) + " / " + row.token);
    try {
      RelayTestSocket socket(proxy->socket_base_url(), row.role, row.token, "x");
      // Reached only when the constructor did not throw, which means that the upgrade went
      // through.
      ADD_FAILURE() << "accepted";
    } catch (const boost::beast::system_error& error) {
      EXPECT_EQ(error.code(), boost::beast::websocket::error::upgrade_declined);
    }
  }
  // Refused upgrades do not count as accepted.
  EXPECT_EQ(proxy->relay().accepted("desktop"), 0u);
}

TEST(RemoteRelay, PairsThePhoneAndForwardsBothWays) {
  const auto proxy = start_proxy();
  auto pc = desktop(*proxy);
  const RelayFrame ready = pc->read();
  ASSERT_EQ(type_of(ready), "relay_ready");
  // Comparing the dumped text also fixes the order of the keys. The session number starts at 1 for
  // a new proxy.
  EXPECT_EQ(ready.json().dump(), R"({"type":"relay_ready","session_id":"relay-session-1"})");

  // relay_ping is answered to its sender, never forwarded.
  pc->send_json({{"type", "relay_ping"}});
  EXPECT_EQ(type_of(pc->read()), "relay_pong");

  auto phone = std::make_unique<TestPhone>(proxy->socket_base_url(), kToken);
  EXPECT_EQ(type_of(pc->read()), "peer_connected");
  pc->send_json({{"type", "connected"}, {"appName", "Ovelin Dareduziv"}, {"version", "1.0"}});
  pc->send_json({{"type", "status"}, {"dictating", false}});
  // Both frames were sent before the phone read one, so this also checks that their order is kept.
  EXPECT_EQ(phone->socket().read().json().dump(), R"({"type":"connected","appName":"Ovelin Dareduziv","version":"1.0"})");
  EXPECT_EQ(phone->socket().read().json().dump(), R"({"type":"status","dictating":false})");

  // The desktop's next read below is the button frame, which shows that the phone's ping was not
  // passed on to it.
  phone->socket().send_json({{"type", "relay_ping"}});
  EXPECT_EQ(type_of(phone->socket().read()), "relay_pong");
  phone->press("pressHold");
  EXPECT_EQ(pc->read().json().dump(), R"({"type":"button","action":"pressHold","pressed":true})");
  // No byte is zero, because the expected string is built from a C literal and would stop at the
  // first zero.
  const std::vector<std::uint8_t> chunk{1, 2, 3, 4};
  phone->socket().send_binary(chunk);
  const RelayFrame audio = pc->read();
  EXPECT_EQ(audio.kind, Kind::binary);
  EXPECT_EQ(audio.bytes, std::string("\x01\x02\x03\x04"));

  phone->socket().close();
  EXPECT_EQ(type_of(pc->read()), "peer_disconnected");
  // The desktop may hear of the disconnect before the counter moves, so the check waits, up to 10
  // s, instead of reading once.
  EXPECT_TRUE(proxy->relay().wait_until([](const RemoteRelay& r) { return r.ended("phone") == 1; }, 10s));

  // A phone there before the desktop is announced right after relay_ready.
  auto again = std::make_unique<TestPhone>(proxy->socket_base_url(), kToken);
  // The count is 2 because the phone closed above is still included. Waiting here makes sure the
  // phone is in place before the second desktop opens.
  ASSERT_TRUE(proxy->relay().wait_until([](const RemoteRelay& r) { return r.accepted("phone") == 2; }, 10s));
  EXPECT_EQ(type_of(pc->read()), "peer_connected");
  auto second = desktop(*proxy);
  EXPECT_EQ(type_of(second->read()), "relay_ready");
  // The new desktop is told of the waiting phone although the phone did not connect again.
  EXPECT_EQ(type_of(second->read()), "peer_connected");
}

TEST(RemoteRelay, ANewerDesktopClosesTheOlderOne) {
  const auto proxy = start_proxy();
  auto first = desktop(*proxy);
  ASSERT_EQ(type_of(first->read()), "relay_ready");
  auto second = desktop(*proxy);
  // The number goes up with the second desktop of the same proxy.
  EXPECT_EQ(second->read().json().value("session_id", ""), "relay-session-2");
  // The older desktop gets no notice frame first: its next read is already the close.
  const RelayFrame end = first->read();
  EXPECT_EQ(end.kind, Kind::closed);
  EXPECT_EQ(end.close_code, 1000);
  EXPECT_EQ(end.close_reason, "Replaced");
  // The phone's frames go to the newer desktop.
  TestPhone phone(proxy->socket_base_url(), kToken);
  EXPECT_EQ(type_of(second->read()), "peer_connected");
  // release sends the same button frame as press, with pressed set to false.
  phone.release("start");
  EXPECT_EQ(second->read().json().dump(), R"({"type":"button","action":"start","pressed":false})");
}

TEST(RemoteRelay, ScriptedFaults) {
  struct Row {
    const char* name;
    RemoteRelayFaults faults;
    // What the desktop reads after it opened, in order ("closed 1011
    // Scripted close", "nothing" for a read that meets the bound).
    std::vector<std::string> reads;
  };
  // In the second row relay_ready is withheld too, so the close is the first thing read. The
  // malformed text lacks its closing brace. The oversized frame carries 2 << 20 = 2097152 bytes of
  // filling, and the text around it adds 28 to make 2097180.
  const std::vector<Row> rows = {
      {"no relay_ready", {.withhold_relay_ready = true}, {"nothing"}},
      {"a close after 100 ms", {.withhold_relay_ready = true, .close_after = 100ms}, {"closed 1011 Scripted close"}},
      {"an error frame", {.error_frame = "relay overloaded"},
       {"relay_ready", R"({"type":"error","message":"relay overloaded"})"}},
      {"malformed JSON", {.malformed_json = true}, {"relay_ready", R"({"type": "peer_connected")"}},
      {"an oversized frame", {.oversized_frame = std::size_t{2} << 20}, {"relay_ready", "text of 2097180 bytes"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new proxy for each row keeps one row's faults out of the next.
    const auto proxy = start_proxy();
    // Set before the desktop opens, since several of these faults act right at the start of its
    // session.
    proxy->relay().set_faults(row.faults);
    auto pc = desktop(*proxy);
    for (const std::string& expected : row.reads) {
      // Expected silence costs the whole wait, so it is kept to 500 ms; frames that should arrive
      // get up to 10 s.
      const RelayFrame frame = pc->read(expected == "nothing" ? 500ms : 10s);
      std::string seen;
      if (frame.kind == Kind::timed_out) {
        seen = "nothing";
      } else if (frame.kind == Kind::closed) {
        seen = "closed " + std::to_string(frame.close_code) + " " + frame.close_reason;
      } else if (frame.bytes.size() > 4096) {
        // Reporting the size keeps two megabytes of text out of a failure message.
        seen = "text of " + std::to_string(frame.bytes.size()) + " bytes";
      } else {
        // type_of also runs on the malformed row, so it has to return for text that does not
        // parse.
        seen = type_of(frame) == "relay_ready" ? "relay_ready" : frame.bytes;
      }
      EXPECT_EQ(seen, expected);
    }
  }
}

TEST(RemoteRelay, ALateRelayReadyAndUnansweredPings) {
  const auto proxy = start_proxy();
  proxy->relay().set_faults({.relay_ready_delay = 300ms, .unanswered_pings = true});
  // Taken before connecting, so the time for the upgrade counts as well; only a lower bound is
  // checked.
  const auto opened = std::chrono::steady_clock::now();
  auto pc = desktop(*proxy);
  pc->send_json({{"type", "relay_ping"}});
  // The ping went out first. Had it been answered, a pong could have been read here in place of
  // relay_ready.
  EXPECT_EQ(type_of(pc->read()), "relay_ready") << "the ping got no pong before it";
  EXPECT_GE(std::chrono::steady_clock::now() - opened, 300ms);
  pc->send_json({{"type", "relay_ping"}});
  EXPECT_EQ(pc->read(500ms).kind, Kind::timed_out);
}

TEST(RemoteRelay, TheTestPhonePlaysItsAudioInRealTime) {
  const auto proxy = start_proxy();
  auto pc = desktop(*proxy);
  ASSERT_EQ(type_of(pc->read()), "relay_ready");
  TestPhone phone(proxy->socket_base_url(), kToken);
  ASSERT_EQ(type_of(pc->read()), "peer_connected");
  // 200 ms of 16 kHz mono: ten 20 ms frames of 640 bytes.
  std::vector<std::uint8_t> pcm(6400);
  // The values wrap after 255. As 640 is no multiple of 256, neighbouring frames start with
  // different bytes (0, then 128), so swapping them would show.
  std::iota(pcm.begin(), pcm.end(), std::uint8_t{0});
  const auto started = std::chrono::steady_clock::now();
  phone.stream_pcm(pcm);
  // Ten frames have nine gaps of 20 ms between them, which gives 180 ms rather than 200.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 180ms);
  EXPECT_EQ(pc->read().json().dump(), R"({"type":"audio_start","sampleRate":16000,"channels":1})");
  std::string received;
  int frames = 0;
  for (RelayFrame frame = pc->read(); frame.kind == Kind::binary; frame = pc->read()) {
    EXPECT_EQ(frame.bytes.size(), 640u);
    received += frame.bytes;
    ++frames;
    // Leaving here skips the loop's next read, so the audio_stop frame is still there for the
    // check after the loop.
    if (frames == 10) break;
  }
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(received, std::string(pcm.begin(), pcm.end()));
  EXPECT_EQ(type_of(pc->read()), "audio_stop");
}

TEST(RemoteRelay, TheCommandLinesFaultPlan) {
  // Times are plain numbers of milliseconds, and the error text may contain a space because
  // entries are split at commas.
  const RemoteRelayFaults all = parse_relay_faults(
      "refuse=503,no-ready,ready-delay=250,close-after=1500,no-pong,error=relay overloaded,malformed,oversized=2048");
  EXPECT_EQ(all.refuse_status, 503);
  EXPECT_TRUE(all.withhold_relay_ready);
  EXPECT_EQ(all.relay_ready_delay, 250ms);
  EXPECT_EQ(all.close_after, 1500ms);
  EXPECT_TRUE(all.unanswered_pings);
  EXPECT_EQ(all.error_frame, "relay overloaded");
  EXPECT_TRUE(all.malformed_json);
  EXPECT_EQ(all.oversized_frame, 2048u);
  const RemoteRelayFaults none = parse_relay_faults("");
  EXPECT_FALSE(none.refuse_status || none.withhold_relay_ready || none.close_after || none.unanswered_pings ||
               none.error_frame || none.malformed_json || none.oversized_frame);
  // In turn: a missing value, a value that is no number, a negative delay, a value on a switch
  // that takes none, an unknown name, and a number with a unit.
  for (const char* bad : {"refuse", "refuse=x", "ready-delay=-5", "no-ready=1", "shout", "close-after=10ms"}) {
    EXPECT_THROW(parse_relay_faults(bad), std::invalid_argument) << bad;
  }
}

TEST(RemoteRelay, ARefusedUpgradeIsTheDesktopsOnly) {
  const auto proxy = start_proxy();
  proxy->relay().set_faults({.refuse_status = 503});
  try {
    auto pc = desktop(*proxy);
    ADD_FAILURE() << "accepted";
  } catch (const boost::beast::system_error& error) {
    // The client sees the same error as for a wrong bearer; the 503 itself is not checked here.
    EXPECT_EQ(error.code(), boost::beast::websocket::error::upgrade_declined);
  }
  TestPhone phone(proxy->socket_base_url(), kToken);
  // The phone connects while the fault is still set, so the refusal applies by role and not to the
  // whole relay.
  EXPECT_TRUE(proxy->relay().wait_until([](const RemoteRelay& r) { return r.accepted("phone") == 1; }, 10s));
  EXPECT_EQ(proxy->relay().accepted("desktop"), 0u);
}

}  // namespace
}  // namespace corvane::tools
