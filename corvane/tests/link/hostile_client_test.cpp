// A local client that sends what the app never would, over the real UI link
// with the command router behind it: each bad frame is dropped or answered,
// and the next ordinary command is still answered.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/link/router_over_ws_fixture.h"
#include "corvane/tests/support/ws_test_client.h"

namespace corvane {
namespace {

using base::Json;
using test::RouterOverWsTest;

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// `count` arrays inside each other.
std::string nested_arrays(std::size_t count) { return repeated("[", count) + repeated("]", count); }

class HostileClientTest : public RouterOverWsTest {
 protected:
  HostileClientTest() { EXPECT_TRUE(client.connect(server->port())); }

  // A devices.list with `request_id` that must come back answered.
  void expect_still_answered(const std::string& request_id) {
    ASSERT_TRUE(client.send_text(R"({"type": "devices.list", "request_id": ")" + request_id + R"("})"));
    std::optional<Json> response = client.read_json();
    ASSERT_TRUE(response.has_value()) << "no answer after the bad frame";
    EXPECT_EQ((*response)["type"], "devices.list.response");
    EXPECT_EQ((*response)["request_id"], request_id);
  }

  test::WsTestClient client{loop};
};

TEST_F(HostileClientTest, TypeThatIsNotATextTakesTheRoutersPathForAnUnknownCommand) {
  struct Case {
    const char* frame;
    const char* router_line;
  };
  const Case cases[] = {
      {R"({"type": 5, "request_id": "n1"})", "Unknown client command: 5"},
      {R"({"type": true, "request_id": "n2"})", "Unknown client command: True"},
      {R"({"type": null, "request_id": "n3"})", "Unknown client command: None"},
      {R"({"type": ["session.stop"], "request_id": "n4"})", "Unknown client command: ['session.stop']"},
      {R"({"type": {"session": "stop"}, "request_id": "n5"})", "Unknown client command: {'session': 'stop'}"},
  };
  base::log::set_threshold(base::log::Level::debug);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    base::log::Capture capture;
    ASSERT_TRUE(client.send_text(c.frame));
    expect_still_answered("after" + std::to_string(++n));
    const auto router_lines = capture.messages("corvane.client_command_router");
    EXPECT_NE(std::find(router_lines.begin(), router_lines.end(), c.router_line), router_lines.end());
    // Not refused by the server: it has nothing to say about the frame.
    EXPECT_TRUE(capture.messages("corvane.ws_server").empty());
    EXPECT_EQ(client.pending_frames(), 0u);
  }
  base::log::set_threshold(base::log::Level::info);
  EXPECT_EQ(stops, 0);
}

TEST_F(HostileClientTest, FramesNestedBeyondTheLimitAreDroppedBeforeAnythingRecursesOverThem) {
  struct Case {
    std::string frame;
    std::string warning;
    // The refusal a frame with a readable command and request id gets.
    std::optional<std::string> response = std::nullopt;
  };
  const std::string deep_request_id = repeated(R"({"a":)", 30'000) + "1" + repeated("}", 30'000);
  const std::string refused = R"(,"success":false,"error":"message nested deeper than 64 levels"})";
  const std::vector<Case> cases = {
      // Deep in the type, deep under a key that another key follows, deep in
      // an echoed request id, deep in a field a debug line would print.
      {R"({"type":)" + nested_arrays(10'000) + R"(,"request_id":"t"})", "at byte 72"},
      {R"({"a":)" + nested_arrays(60'000) + R"(,"b":1})", "at byte 69"},
      {R"({"type":"devices.list","request_id":)" + deep_request_id + "}", "at byte 352"},
      {R"({"type":"inject.ack","commit_id":)" + nested_arrays(10'000) + "}", "at byte 97"},
      {R"({"type":"personal_dictionary.update","request_id":"d","entries":[{"misspelled":)" +
           nested_arrays(10'000) + "}]}",
       "at byte 141", R"({"type":"personal_dictionary.update.response","request_id":"d")" + refused},
      // One level past the limit.
      {R"({"type":"devices.list","request_id":"L","x":)" + nested_arrays(64) + "}", "at byte 108",
       R"({"type":"devices.list.response","request_id":"L")" + refused},
      // The request id as it came, also after the deep value.
      {R"({"x":)" + nested_arrays(5'000) + R"(,"type":"session.start","request_id":7})", "at byte 69",
       R"({"type":"session.start.response","request_id":7)" + refused},
      // Deep and broken: nothing to answer.
      {R"({"type":"session.stop","request_id":"b","x":)" + nested_arrays(100) + ",}", "at byte 108"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.substr(0, 80));
    base::log::Capture capture;
    ASSERT_TRUE(client.send_text(c.frame));
    if (c.response) {
      const std::optional<std::string> answer = client.read_text();
      ASSERT_TRUE(answer.has_value()) << "no answer to the refused request";
      EXPECT_EQ(*answer, *c.response);
    }
    expect_still_answered("deep" + std::to_string(++n));
    EXPECT_EQ(capture.messages("corvane.ws_server"),
              std::vector<std::string>{"Failed to parse client message: nested deeper than 64 levels " +
                                       c.warning});
    EXPECT_EQ(client.pending_frames(), 0u);
  }
}

TEST_F(HostileClientTest, FrameAtTheNestingLimitIsHandledAndItsRequestIdEchoed) {
  // The frame's own object is the first of the 64 levels.
  const Json request_id = Json::parse(nested_arrays(63));
  const std::string frame = R"({"type":"devices.list","request_id":)" + request_id.dump() + "}";
  ASSERT_TRUE(client.send_text(frame));
  std::optional<Json> response = client.read_json();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ((*response)["request_id"], request_id);
}

TEST_F(HostileClientTest, TextAfterANulByteMakesTheFrameInvalid) {
  using namespace std::string_literals;
  const std::string frames[] = {
      R"({"type":"session.stop","request_id":"s1"} )"s + '\0' + R"( {"x":)",
      R"({"type":"session.stop","request_id":"s2"})"s + '\0',
      R"({"type":"session.stop","request_id":"s3","pad":")"s + '\0' + R"("})",
  };
  int n = 0;
  for (const std::string& frame : frames) {
    SCOPED_TRACE(n);
    base::log::Capture capture;
    ASSERT_TRUE(client.send_text(frame));
    expect_still_answered("nul" + std::to_string(++n));
    const auto lines = capture.messages("corvane.ws_server");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Failed to parse client message: invalid JSON at byte ")) << lines[0];
  }
  EXPECT_EQ(stops, 0);
}

TEST_F(HostileClientTest, RefusedPrimeAnswersNullForWarmResumeAndAlreadyRunning) {
  // The engine's refusal while a session runs: neither flag is known.
  prime_result = Json::parse(
      R"({"success": false, "warm_resume": null, "already_running": null, "error": "pipeline_running"})");
  ASSERT_TRUE(client.send_text(R"({"type": "audio.prime_capture", "request_id": "p1"})"));
  std::optional<Json> response = client.read_json();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->dump(),
            R"({"type":"audio.prime_capture.response","request_id":"p1","success":false,)"
            R"("warm_resume":null,"already_running":null,"error":"pipeline_running"})");
}

// A client that writes its whole message before it reads anything, as a
// simple blocking client does. Returns the close code of the server's close
// frame, or nothing when the connection failed first.
std::optional<std::uint16_t> send_then_read_close(int port, std::size_t payload_bytes) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
  if (ec) return std::nullopt;
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  asio::write(socket, asio::buffer(upgrade), ec);
  asio::streambuf response;
  asio::read_until(socket, response, "\r\n\r\n", ec);
  if (ec) return std::nullopt;
  response.consume(response.size());  // the server sends nothing more before it reads
  // One text frame, masked with a zero key so the payload goes as it is.
  std::string frame = {'\x81', '\xff'};
  for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((payload_bytes >> shift) & 0xff);
  frame += std::string(4, '\0');
  frame += std::string(payload_bytes, 'x');
  asio::write(socket, asio::buffer(frame), ec);
  if (ec) return std::nullopt;
  std::array<unsigned char, 4> close{};
  asio::read(socket, asio::buffer(close), ec);
  if (ec || close[0] != 0x88 || close[1] < 2) return std::nullopt;
  return static_cast<std::uint16_t>(close[2] << 8 | close[3]);
}

TEST_F(HostileClientTest, MessagesOverOneMebibyteAreClosedWith1009) {
  // The engine on a thread of its own: the client blocks while it writes.
  auto work = boost::asio::make_work_guard(loop);
  std::thread engine([this] { loop.run(); });
  std::vector<std::optional<std::uint16_t>> codes;
  // Just over the limit, more than the socket buffers hold while the engine
  // answers, and far more: the client is still writing long after the
  // engine has refused the message and must still read why.
  for (const std::size_t size :
       {std::size_t{1024 * 1024 + 1}, std::size_t{6 * 1024 * 1024}, std::size_t{64 * 1024 * 1024}}) {
    codes.push_back(send_then_read_close(server->port(), size));
  }
  work.reset();
  loop.stop();
  engine.join();
  loop.restart();
  EXPECT_EQ(codes, (std::vector<std::optional<std::uint16_t>>{1009, 1009, 1009}));
  // The engine goes on with the next client.
  test::WsTestClient next(loop);
  ASSERT_TRUE(next.connect(server->port()));
  ASSERT_TRUE(next.send_text(R"({"type": "devices.list", "request_id": "next"})"));
  std::optional<Json> response = next.read_json();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ((*response)["request_id"], "next");
}

}  // namespace
}  // namespace corvane
