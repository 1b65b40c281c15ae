// The development proxy over a real loopback socket, driven by a plain
// WebSocket client the way the recognition client drives the proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/json.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/tools/replay_audio.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using base::Json;
using test::PcmBuilder;

std::unique_ptr<ReplayProxy> start_proxy(std::vector<std::string>* log = nullptr, std::mutex* log_mutex = nullptr,
                                         std::optional<double> shed_sticky_s = std::nullopt, bool warm = false) {
  ReplayProxyOptions options;
  options.warm_segments = warm;
  options.assembly_shed_sticky_s = shed_sticky_s;
  options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n250 patient\n"));
  if (log) {
    options.log = [log, log_mutex](const std::string& line) {
      std::lock_guard lock(*log_mutex);
      log->push_back(line);
    };
  }
  return std::make_unique<ReplayProxy>(std::move(options));
}

// A blocking client with a time-out on every operation.
class Client {
 public:
  explicit Client(int port) : ws_(io_) {
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
  }
  // With a bearer, as the recognition client upgrades; without one when
  // `authorization` is empty.
  void handshake(const std::string& target, const std::string& authorization = "Bearer test-token") {
    if (!authorization.empty()) {
      ws_.set_option(websocket::stream_base::decorator(
          [authorization](websocket::request_type& request) { request.set(http::field::authorization, authorization); }));
    }
    ws_.handshake(response_, "127.0.0.1", target);
    ws_.binary(false);
  }
  // The reply to the upgrade request (a refusal's too).
  const websocket::response_type& response() const { return response_; }
  void send_text(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  void send_audio(const std::vector<std::uint8_t>& bytes) {
    ws_.binary(true);
    ws_.write(asio::buffer(bytes));
  }
  // The next text frame, or none once the proxy closed.
  std::optional<Json> read() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(5));
    ws_.read(buffer, ec);
    if (ec) {
      closed_ = ec == websocket::error::closed;
      return std::nullopt;
    }
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }
  // Frames until one of `type` (included).
  std::vector<Json> read_until(const std::string& type) {
    std::vector<Json> frames;
    while (std::optional<Json> frame = read()) {
      frames.push_back(*frame);
      if (frame->value("type", "") == type) break;
    }
    return frames;
  }
  bool closed_by_proxy() const { return closed_; }

 private:
  asio::io_context io_;
  websocket::stream<beast::tcp_stream> ws_;
  websocket::response_type response_;
  bool closed_ = false;
};

TEST(ReplayProxyTest, ServesOnlyTheTwoProvidersSocketPaths) {
  const auto proxy = start_proxy();
  EXPECT_TRUE(proxy->url().ends_with("/v1/tarvik/dareduziv/ws/stt"));
  for (const char* target : {"/v1/tarvik/dareduziv/ws/stt/other", "/v1/tarvik/dareduziv/ws/stt/mistral", "/"}) {
    Client client(proxy->port());
    try {
      client.handshake(target);
      ADD_FAILURE() << "accepted " << target;
    } catch (const beast::system_error& error) {
      EXPECT_EQ(error.code(), websocket::error::upgrade_declined) << target;
    }
  }
  // A plain HTTP request (the engine's sync paths) is refused at once too.
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(5));
  stream.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(proxy->port())));
  http::request<http::string_body> request{http::verb::post, "/v1/tarvik/dareduziv/pre_inject", 11};
  request.set(http::field::host, "127.0.0.1");
  request.body() = "{}";
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  EXPECT_EQ(response.result(), http::status::not_found);
}

// An upgrade without credentials is refused 401 as the speech cloud
// refuses it, unless the test has the proxy accept it, close the
// connection unanswered or answer 500; one with a bearer is accepted all
// the while.
TEST(ReplayProxyTest, AnUpgradeWithoutCredentialsIsAnsweredAsTheTestAsks) {
  const auto proxy = start_proxy();
  struct Row {
    std::optional<AnonymousUpgrade> answer;
    // 0: the connection closed without a reply.
    unsigned status;
  };
  for (const Row& row : {Row{std::nullopt, 401}, Row{AnonymousUpgrade::fail, 500}, Row{AnonymousUpgrade::close, 0},
                         Row{AnonymousUpgrade::accept, 101}, Row{AnonymousUpgrade::refuse, 401}}) {
    if (row.answer) proxy->set_anonymous_upgrade(*row.answer);
    SCOPED_TRACE(row.status);
    Client anonymous(proxy->port());
    beast::error_code error;
    try {
      anonymous.handshake("/v1/tarvik/dareduziv/ws/stt", "");
    } catch (const beast::system_error& thrown) {
      error = thrown.code();
    }
    if (row.status == 101) {
      EXPECT_FALSE(error) << error.message();
      EXPECT_EQ(anonymous.read()->value("provider", ""), "mistral");
    } else if (row.status == 0) {
      // No status line came: the read of the reply ended.
      EXPECT_TRUE(error);
      EXPECT_NE(error, websocket::error::upgrade_declined) << error.message();
    } else {
      EXPECT_EQ(error, websocket::error::upgrade_declined) << error.message();
      EXPECT_EQ(anonymous.response().result_int(), row.status);
    }
    Client bearer(proxy->port());
    bearer.handshake("/v1/tarvik/dareduziv/ws/stt/assembly");
    EXPECT_EQ(bearer.response().result_int(), 101u);
  }
}

// A test that runs the proxy in its own process starts programs beside it
// (the desktop program, its targets): none of them may keep the proxy's
// sockets, or its port would outlive it in them, taking connections nobody
// answers, and a connection it dropped would stay open.
TEST(ReplayProxyTest, ProgramsStartedBesideItKeepNoneOfItsSockets) {
  auto proxy = start_proxy();
  const auto at = tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(proxy->port()));
  // A kept-alive connection the proxy has answered on.
  asio::io_context io;
  beast::tcp_stream held(io);
  held.expires_after(std::chrono::seconds(5));
  held.connect(at);
  http::request<http::string_body> request{http::verb::get, "/nothing/here", 11};
  request.set(http::field::host, "127.0.0.1");
  request.keep_alive(true);
  http::write(held, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(held, buffer, response);
  ASSERT_TRUE(response.keep_alive());

  const tests::RunningProcess beside("/bin/sleep", {"60"}, tests::current_environment());
  proxy.reset();

  tcp::socket probe(io);
  beast::error_code refused;
  probe.connect(at, refused);
  EXPECT_EQ(refused, asio::error::connection_refused);
  // The end of the held connection, or the stream's time-out.
  char byte = 0;
  beast::error_code ended;
  held.expires_after(std::chrono::seconds(5));
  held.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) { ended = ec; });
  io.restart();
  io.run();
  EXPECT_EQ(ended, asio::error::eof) << ended.message();
}

TEST(ReplayProxyTest, ASessionRunsFromTheConfigurationToTheStopSequence) {
  std::vector<std::string> log;
  std::mutex log_mutex;
  const auto proxy = start_proxy(&log, &log_mutex);
  Client client(proxy->port());
  client.handshake("/v1/tarvik/dareduziv/ws/stt/assembly?attempt=1");
  EXPECT_EQ(client.read()->value("state", ""), "connecting");
  client.send_text(R"({"model":"universal-3-5-pro","sample_rate":16000,"session_id":"s1"})");
  const std::vector<Json> opening = client.read_until("session_created");
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_EQ(opening[0].value("state", ""), "connected");

  // 100 ms chunks, as the client sends them: the first word is due once
  // 100 ms of the stretch are in.
  const PcmBuilder speech = PcmBuilder().quiet(100).tone(300);
  const auto& bytes = speech.bytes();
  for (std::size_t at = 0; at < bytes.size(); at += 3200) {
    client.send_audio(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(at + 3200)));
  }
  std::optional<Json> partial = client.read();
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->value("type", ""), "text_delta");
  EXPECT_EQ(partial->value("final_text", ""), "the");
  partial = client.read();
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->value("final_text", ""), "the patient");
  EXPECT_EQ(partial->value("end_of_turn", true), false);

  client.send_text(R"({"type":"vad_pause","state":"stop"})");
  const std::vector<Json> ending = client.read_until("stream_done");
  ASSERT_EQ(ending.size(), 3u);
  EXPECT_EQ(ending[0].value("final_text", ""), "the patient");
  EXPECT_EQ(ending[0].value("end_of_turn", false), true);
  EXPECT_EQ(ending[1].value("type", ""), "session_summary");
  EXPECT_EQ(ending[2].value("type", ""), "stream_done");
  // The proxy closes the socket behind stream_done.
  EXPECT_FALSE(client.read());
  EXPECT_TRUE(client.closed_by_proxy());

  EXPECT_TRUE(proxy->wait_finished(1, std::chrono::seconds(5)));
  EXPECT_EQ(proxy->finished_connections(), 1u);
  std::lock_guard lock(log_mutex);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "[connection 1] opened /v1/tarvik/dareduziv/ws/stt/assembly?attempt=1");
}

// Each connection plays the script from its start; one replaced meanwhile
// reaches the connections opened after it, the one open goes on with its
// own.
TEST(ReplayProxyTest, EachConnectionPlaysTheScriptFromItsStartAndAReplacedScriptFromTheNextOne) {
  const auto proxy = start_proxy();
  const auto firstTurn = [](Client& client) {
    client.send_audio(PcmBuilder().tone(300).quiet(700).bytes());
    const std::vector<Json> frames = client.read_until("text_delta");
    return frames.empty() ? std::string("<none>") : frames.back().value("final_text", "");
  };
  const auto opened = [&] {
    auto client = std::make_unique<Client>(proxy->port());
    client->handshake("/ws/stt/assembly");
    client->send_text(R"({"sample_rate":16000})");
    client->read_until("session_created");
    return client;
  };
  for (int round = 0; round < 2; ++round) {
    const auto client = opened();
    EXPECT_EQ(firstTurn(*client), "the patient") << round;
  }
  const auto open = opened();
  proxy->replace_script(std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 next\n250 field\n")));
  EXPECT_EQ(firstTurn(*opened()), "next field");
  EXPECT_EQ(firstTurn(*open), "the patient");
  EXPECT_THROW(proxy->replace_script(nullptr), ReplayScriptError);
}

// Asked to shed, the assembly route answers each configuration with the
// shed error and closes; every socket it accepted is counted.
TEST(ReplayProxyTest, AShedAssemblyRouteRefusesEachConfigurationAndCountsItsSockets) {
  const auto proxy = start_proxy(nullptr, nullptr, 30.0);
  for (std::size_t round = 1; round <= 2; ++round) {
    Client client(proxy->port());
    client.handshake("/v1/tarvik/dareduziv/ws/stt/assembly");
    client.send_text(R"({"sample_rate":16000})");
    const std::vector<Json> frames = client.read_until("error");
    ASSERT_FALSE(frames.empty()) << round;
    EXPECT_EQ(frames.back().value("code", ""), "stt_provider_shed") << round;
    EXPECT_EQ(frames.back().value("sticky_s", 0.0), 30.0) << round;
    EXPECT_FALSE(client.read()) << round;
    EXPECT_TRUE(client.closed_by_proxy()) << round;
    EXPECT_TRUE(proxy->routes().wait_accepts("assembly", round, std::chrono::seconds(5))) << round;
  }
  EXPECT_EQ(proxy->routes().accepts("assembly"), 2u);
  EXPECT_EQ(proxy->routes().accepts("mistral"), 0u);
}

// The shared path answers in the second provider's form: its own status
// and session_created, the words appended as their audio arrives, no turn
// end, and the stop sequence; the shed of the assembly route leaves it be.
TEST(ReplayProxyTest, TheSharedPathReplaysTheScriptAsAppendedText) {
  std::vector<std::string> log;
  std::mutex log_mutex;
  const auto proxy = start_proxy(&log, &log_mutex, 30.0);
  Client client(proxy->port());
  client.handshake("/v1/tarvik/dareduziv/ws/stt");
  EXPECT_EQ(client.read()->value("provider", ""), "mistral");
  client.send_text(R"({"model":"voxtral","sample_rate":16000,"failover_from":"assembly"})");
  const std::vector<Json> opening = client.read_until("session_created");
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_EQ(opening[0].value("provider", ""), "mistral");
  EXPECT_FALSE(opening[1].contains("force_endpoint_policy"));
  client.send_audio(PcmBuilder().tone(300).quiet(700).bytes());
  client.send_text(R"({"type":"vad_pause","state":"stop"})");
  std::string text;
  const std::vector<Json> frames = client.read_until("stream_done");
  for (const Json& frame : frames) {
    if (frame.value("type", "") != "text_delta") continue;
    EXPECT_FALSE(frame.contains("end_of_turn")) << frame.dump();
    EXPECT_FALSE(frame.contains("turn_order")) << frame.dump();
    text += frame.value("text", "");
  }
  EXPECT_EQ(text, " the patient");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().value("type", ""), "stream_done");
  EXPECT_FALSE(client.read());
  EXPECT_TRUE(proxy->wait_finished(1, std::chrono::seconds(5)));
  EXPECT_EQ(proxy->routes().accepts("mistral"), 1u);
  EXPECT_EQ(proxy->routes().accepts("assembly"), 0u);
  std::lock_guard lock(log_mutex);
  const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("failover_from=assembly") != std::string::npos;
  });
  EXPECT_TRUE(logged);
}

// A warm assembly socket serves two presses: one accept, two segments on
// it, and the second press's words arrive on the same socket.
TEST(ReplayProxyTest, AWarmSocketServesPressAfterPressAndCountsItsSegments) {
  const auto proxy = start_proxy(nullptr, nullptr, std::nullopt, true);
  Client client(proxy->port());
  client.handshake("/v1/tarvik/dareduziv/ws/stt/assembly");
  client.send_text(R"({"sample_rate":16000})");
  EXPECT_EQ(client.read_until("session_created").back().value("warm_segments", false), true);
  for (int press = 0; press < 2; ++press) {
    if (press > 0) client.send_text(R"({"type":"segment_start","session_id":"s2"})");
    client.send_audio(PcmBuilder().tone(300).bytes());
    client.send_text(R"({"type":"vad_pause","state":"stop"})");
    const std::vector<Json> frames = client.read_until("segment_done");
    ASSERT_GE(frames.size(), 2u) << press;
    EXPECT_EQ(frames.back().value("type", ""), "segment_done") << press;
    const Json& last_delta = frames[frames.size() - 2];
    EXPECT_EQ(last_delta.value("final_text", ""), "the patient") << press;
    EXPECT_EQ(last_delta.value("turn_order", -1), press) << press;
  }
  EXPECT_EQ(proxy->routes().accepts("assembly"), 1u);
  EXPECT_EQ(proxy->routes().segments(1), 2u);
  EXPECT_EQ(proxy->finished_connections(), 0u);
}

}  // namespace
}  // namespace corvane::tools
