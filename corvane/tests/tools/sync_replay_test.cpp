// The development proxy's sync-slice routes without the socket, and the
// body limits over a real loopback socket.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "corvane/tests/tools/replay_audio.h"
#include "devproxy/replay_proxy.h"
#include "devproxy/sync_replay.h"

namespace corvane::tools {
namespace {

using base::Json;
using test::PcmBuilder;
using namespace std::chrono_literals;

constexpr std::string_view kSlicePath = "/v1/tarvik/dareduziv/stt/sync";
constexpr std::string_view kConfigPath = "/v1/tarvik/dareduziv/stt/sync/config";

// The number before a word is its time in ms into the stretch: a first stretch that has run for
// 400 ms has given "the" and "patient" but not yet "is" at 600.
std::shared_ptr<const ReplayScript> script() {
  return std::make_shared<const ReplayScript>(
      parse_replay_script("stretch\n100 the\n250 patient\n600 is\nstretch\n200 stable\n"));
}

// The string is only a byte container here and may hold zero bytes. Both iterators must point into
// the same storage, so this relies on bytes() giving access to the builder's own buffer and not a
// new copy per call.
std::string pcm_of(const PcmBuilder& pcm) { return {pcm.bytes().begin(), pcm.bytes().end()}; }

// The session id picks which replay state a slice continues, so slices that belong together must
// share it. The rate has to stay a JSON number, as text is refused.
Json slice_config(const std::string& session, const std::string& reason = "pcm_silence") {
  return Json{{"sample_rate", 16000}, {"channels", 1}, {"session_id", session}, {"close_reason", reason}};
}

// Takes the config as raw text and not as Json, so that tests can also send text that does not
// parse.
MultipartBody slice_body(const std::string& pcm, const std::string& config) {
  return multipart_body({{.name = "audio", .filename = "slice.pcm", .content_type = "audio/pcm", .data = pcm},
                         {.name = "config", .filename = "", .content_type = "application/json", .data = config}});
}

// What a test compares from one reply. The delay arrives as a value in the reply, so it is checked
// without measuring time.
struct Answer {
  int status = 0;
  Json body;
  std::chrono::milliseconds delay{0};
  std::string log;
};

Answer post(SyncReplay& replay, const std::string& pcm, const Json& config) {
  const MultipartBody body = slice_body(pcm, config.dump());
  const std::optional<ProxyHttpReply> reply = replay.answer("POST", kSlicePath, body.content_type, body.body);
  // A path the replay does not own leaves status 0, which fails the caller's status check instead
  // of reading an empty optional.
  if (!reply) return {};
  // Json::parse throws on text that is not JSON, so error replies sent through here need a JSON
  // body too.
  return {reply->status, Json::parse(reply->body), reply->delay, reply->log};
}

TEST(SyncReplayTest, SlicesOfOneSessionPlayTheScriptAsOneStreamOfAudio) {
  SyncReplay replay(script(), {}, {});
  // The first stretch is still open at the end of slice 1: its last word
  // comes with slice 2, whose quiet closes it; the stop slice closes the
  // second stretch with its audio.
  const std::array<std::pair<std::string, std::string>, 3> slices = {{
      {pcm_of(PcmBuilder().quiet(100).tone(400)), "the patient"},
      {pcm_of(PcmBuilder().tone(300).quiet(700)), "is"},
      {pcm_of(PcmBuilder().tone(150)), "stable"},
  }};
  // The first stretch has run for 400 ms after slice 1, so "is" at 600 falls 200 ms into slice 2.
  // The slices must go in order through the same replay, as each one starts where the last one
  // left the script.
  for (std::size_t i = 0; i < slices.size(); ++i) {
    // Slice 3 has only 150 ms of tone, short of the 200 at which "stable" stands. The "stop"
    // reason closes the stretch and so brings out the word that is still due.
    const Answer answer = post(replay, slices[i].first, slice_config("s-1", i + 1 == slices.size() ? "stop" : "pcm_silence"));
    EXPECT_EQ(answer.status, 200) << i;
    EXPECT_EQ(answer.body.value("text", ""), slices[i].second) << i;
    EXPECT_NE(answer.log.find("slice " + std::to_string(i + 1)), std::string::npos) << answer.log;
  }
  EXPECT_EQ(replay.slices_answered(), 3u);
}

TEST(SyncReplayTest, AFailedSliceKeepsTheReplayStateSoItsAudioReplaysTheSameWords) {
  SyncSliceKnobs knobs;
  // Knob keys are slice numbers, counted from 1 within a session, and a failed post uses one up.
  // The first post gets the 500; the same audio sent again is number 2 and gets the 300 ms.
  knobs.failures[1] = 500;
  knobs.delays[2] = 300ms;
  SyncReplay replay(script(), {}, knobs);
  const std::string audio = pcm_of(PcmBuilder().quiet(100).tone(400));
  const Answer failed = post(replay, audio, slice_config("s-1"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.delay, 0ms);
  // Had the failed post moved the replay on, this audio would continue a stretch already 400 ms
  // old and the first two words would be gone.
  const Answer again = post(replay, audio, slice_config("s-1"));
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body.value("text", ""), "the patient");
  EXPECT_EQ(again.delay, 300ms);
  // Another session starts the script from its start.
  EXPECT_EQ(post(replay, audio, slice_config("s-2")).status, 500);
  // The count is kept per session: the first post of "s-2" met the failure set for slice 1 again,
  // and this second one gets the words.
  EXPECT_EQ(post(replay, audio, slice_config("s-2")).body.value("text", ""), "the patient");
}

TEST(SyncReplayTest, ASliceItCannotReadGets400WithTheReason) {
  struct Case {
    const char* name;
    std::string content_type;
    std::string body;
    // A piece of the reply's "detail" text, so each case must be refused for its own fault and not
    // merely with some 400.
    const char* reason;
  };
  const std::string audio = pcm_of(PcmBuilder().tone(100));
  const std::string config = slice_config("s").dump();
  const auto with = [](std::vector<MultipartPart> parts) { return multipart_body(parts); };
  const MultipartBody no_audio = with({{.name = "config", .filename = "", .content_type = "", .data = config}});
  const MultipartBody no_config = with({{.name = "audio", .filename = "", .content_type = "", .data = audio}});
  // The closing brace is missing. The array below does parse, but gets the same answer because
  // only an object will do.
  const MultipartBody not_json = slice_body(audio, "{\"sample_rate\": 16000");
  const MultipartBody array = slice_body(audio, "[16000]");
  const MultipartBody rate = slice_body(audio, Json{{"sample_rate", 8000}}.dump());
  const MultipartBody rate_text = slice_body(audio, Json{{"sample_rate", "16000"}}.dump());
  // One extra byte leaves half of a 16-bit sample at the end.
  const MultipartBody odd = slice_body(audio + "x", config);
  // One millisecond over the limit. At 32 bytes per ms this is about 3.8 MB, so it is the length
  // in time that refuses it and not the 8 MiB body limit.
  const MultipartBody too_long = slice_body(pcm_of(PcmBuilder().quiet(120001)), config);
  const MultipartBody unnamed{"multipart/form-data; boundary=B",
                              "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--\r\n"};
  const std::vector<Case> cases = {
      {"no audio part", no_audio.content_type, no_audio.body, "\"audio\" part"},
      {"no config part", no_config.content_type, no_config.body, "\"config\" part"},
      {"config not JSON", not_json.content_type, not_json.body, "not a JSON object"},
      {"config not an object", array.content_type, array.body, "not a JSON object"},
      {"rate 8000", rate.content_type, rate.body, "sample rate"},
      {"rate as text", rate_text.content_type, rate_text.body, "sample rate"},
      {"odd audio", odd.content_type, odd.body, "odd number"},
      {"over 120 s", too_long.content_type, too_long.body, "120 s"},
      {"not multipart", "application/json", config, "not multipart"},
      {"no boundary", "multipart/form-data", no_audio.body, "boundary"},
      {"unclosed", no_audio.content_type, no_audio.body.substr(0, no_audio.body.size() - 10), "closing boundary"},
      {"part without a name", unnamed.content_type, unnamed.body, "no form-data name"},
  };
  // All cases share one replay, so the zero count below also shows that no refused slice was
  // counted as answered.
  SyncReplay replay(script(), {}, {});
  for (const Case& c : cases) {
    const std::optional<ProxyHttpReply> reply = replay.answer("POST", kSlicePath, c.content_type, c.body);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, 400) << c.name;
    EXPECT_NE(Json::parse(reply->body).value("detail", "").find(c.reason), std::string::npos)
        << c.name << ": " << reply->body;
  }
  EXPECT_EQ(replay.slices_answered(), 0u);
  // 120 s exactly is a slice the proxy takes.
  EXPECT_EQ(post(replay, pcm_of(PcmBuilder().quiet(120000)), slice_config("s")).status, 200);
}

TEST(SyncReplayTest, TheSettingsRouteServesWhatItWasGivenAndOtherPathsAreNotItsOwn) {
  SyncSliceKnobs knobs;
  knobs.config = Json{{"silence_ms", 700}, {"on_vad", "off"}};
  SyncReplay given(script(), {}, knobs);
  SyncReplay plain(script(), {}, {});
  const std::optional<ProxyHttpReply> served = given.answer("GET", kConfigPath, "", "");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(Json::parse(served->body), knobs.config);
  EXPECT_EQ(plain.answer("GET", kConfigPath, "", "")->body, "{}");
  // A known path with the wrong method is answered with 405, while a path that is not the replay's
  // own gives no reply at all, which leaves it to the caller.
  EXPECT_EQ(plain.answer("POST", kConfigPath, "", "")->status, 405);
  EXPECT_EQ(plain.answer("GET", kSlicePath, "", "")->status, 405);
  EXPECT_FALSE(plain.answer("POST", "/v1/tarvik/dareduziv/spellcheck", "", ""));
}

TEST(SyncReplayTest, SliceKnobsAreSliceNumberColonValue) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, long>> knob;
  };
  // Slice numbers start at 1, so 0 is refused, but a value of 0 is taken. The value must be a
  // whole number to its end: "40ms" is refused and not read as 40.
  const std::array<Case, 7> cases = {{{"2:500", std::pair{2, 500L}},
                                      {"1:0", std::pair{1, 0L}},
                                      {"0:500", std::nullopt},
                                      {"x:500", std::nullopt},
                                      {"2:", std::nullopt},
                                      {"2:-1", std::nullopt},
                                      {"2:40ms", std::nullopt}}};
  for (const Case& c : cases) EXPECT_EQ(parse_slice_knob(c.text), c.knob) << c.text;
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct Connection {
  explicit Connection(int port) : stream(io) {
    stream.expires_after(10s);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
  }
  // The status, or -1 when no reply came.
  int status() {
    beast::error_code ec;
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // With an error code passed in, a connection closed without a reply becomes -1 instead of an
    // exception. Bytes read past the reply go away with the local buffer, so use a connection for
    // one reply only.
    http::read(stream, buffer, response, ec);
    return ec ? -1 : response.result_int();
  }
  // Must stay declared before the stream: members are built in this order, and the stream is
  // constructed from the context.
  asio::io_context io;
  beast::tcp_stream stream;
};

int post_over_socket(int port, std::string_view path, const MultipartBody& body) {
  Connection connection(port);
  http::request<http::string_body> request{http::verb::post, std::string(path), 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::content_type, body.content_type);
  request.body() = body.body;
  // Sets Content-Length from the body, so it has to come after the body is assigned.
  request.prepare_payload();
  http::write(connection.stream, request);
  return connection.status();
}

// Only the header: a refusal must come before the body is sent.
int announce_over_socket(int port, std::string_view path, std::size_t length) {
  Connection connection(port);
  // The blank line ends the header, and the announced bytes never follow. A server that waited for
  // them would send no status.
  const std::string header = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(length) + "\r\n\r\n";
  asio::write(connection.stream, asio::buffer(header));
  return connection.status();
}

TEST(SyncReplayTest, ASliceMayCarryUpTo8MiBWhileOtherRoutesStopAt1MiB) {
  ReplayProxyOptions options;
  options.script = script();
  ReplayProxy proxy(std::move(options));
  // About 2 MiB: 65 s of audio.
  const MultipartBody slice = slice_body(pcm_of(PcmBuilder().quiet(65000)), slice_config("s").dump());
  // 65,000 ms at 32 bytes each is 2,080,000 bytes, above 1 MiB and below 8 MiB. The same length
  // therefore passes here and gets 413 on the spellcheck route.
  EXPECT_EQ(post_over_socket(proxy.port(), kSlicePath, slice), 200);
  EXPECT_EQ(announce_over_socket(proxy.port(), "/v1/tarvik/dareduziv/spellcheck", slice.body.size()), 413);
  // One byte over the limit is enough to be refused.
  EXPECT_EQ(announce_over_socket(proxy.port(), kSlicePath, kSyncSliceBodyLimit + 1), 413);
  // The larger limit belongs to the exact slice path; a neighbour under the same prefix is simply
  // not found.
  EXPECT_EQ(post_over_socket(proxy.port(), "/v1/tarvik/dareduziv/stt/other", slice_body("", "{}")), 404);
}

}  // namespace
}  // namespace corvane::tools
