// The development proxy's spellcheck endpoints: the misspelling table's
// corrections, the checked bodies and their refusals, and the same answers
// over its real socket, kept alive, with the scripted failing and slow
// answers.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/http/http_client.h"
#include "devproxy/proxy_http.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

// Spellcheck is tested from the inside outwards: correct_with_table on single texts,
// answer_proxy_http on request bodies, then a running ReplayProxy reached over TCP. The tests
// share this table, which is parsed before main runs, so an exception from parsing would end the
// program before a test starts. Its first line shows that a line opening with "#" is skipped. The
// scripted status and delay are set in ProxyHttpOptions and come back as fields of the reply.
const MisspellingTable kTable = parse_misspelling_table("# comment\nrecieve\treceive\nseperate\tseparate\n");

TEST(ProxyHttpTest, TheTableCorrectsWholeWordsKeepingCaseAndSparingProtectedTerms) {
  struct Case {
    std::u32string text;
    std::vector<std::u32string> protected_terms;
    std::u32string corrected;
    std::size_t corrections;
  };
  // The second row counts three corrections, one for each casing of the same word. "recieved" and
  // "unrecieve" merely contain the entry, so whole-word matching leaves them. The protected term
  // "Recieve" also spares "recieve", so case is ignored there and only "seperate" is corrected.
  const Case cases[] = {
      {U"we recieve it", {}, U"we receive it", 1},
      {U"Recieve, RECIEVE and recieve.", {}, U"Receive, RECEIVE and receive.", 3},
      {U"recieved and unrecieve stay", {}, U"recieved and unrecieve stay", 0},
      {U"recieve the seperate note", {U"Recieve"}, U"recieve the separate note", 1},
      {U"", {}, U"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::u32_to_utf8(c.text));
    // A new list for each row keeps the counts apart.
    std::vector<TableCorrection> made;
    EXPECT_EQ(correct_with_table(kTable, c.text, c.protected_terms, made), c.corrected);
    EXPECT_EQ(made.size(), c.corrections);
  }
}

TEST(ProxyHttpTest, RequestsAreCheckedAndAnswered) {
  ProxyHttpOptions options;
  options.misspellings = kTable;
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    int status;
    const char* body_part;
  };
  // The parts are looked up in the raw body, so the quote after "text" is expected with its
  // backslash. Seventy nested arrays are well-formed JSON and are still refused as not being JSON,
  // so nesting has a limit below 70. "[]" does parse and gets a reason of its own. The spellcheck
  // row stops inside the first correction, which leaves room for further fields behind it.
  const Case cases[] = {
      {"spellcheck", "/v1/tarvik/dareduziv/spellcheck",
       R"({"text": "recieve it", "client_source": "x", "protected_terms": []})", 200,
       R"({"corrected_text":"receive it","corrections":[{"original":"recieve","corrected":"receive")"},
      {"no text", "/v1/tarvik/dareduziv/spellcheck", R"({"client_source": "x"})", 400, "text\\\" must be a string"},
      {"bad protected terms", "/v1/tarvik/dareduziv/spellcheck",
       R"({"text": "a", "client_source": "x", "protected_terms": [1]})", 400, "protected_terms"},
      {"not JSON", "/v1/tarvik/dareduziv/spellcheck", "{oops", 400, "body is not JSON"},
      {"too deep", "/v1/tarvik/dareduziv/spellcheck", std::string(70, '[') + std::string(70, ']'), 400,
       "body is not JSON"},
      {"not an object", "/v1/tarvik/dareduziv/spellcheck", "[]", 400, "not a JSON object"},
      {"track", "/v1/tarvik/dareduziv/spellcheck/track",
       R"({"uuid": "s", "latency_ms": 1.5, "correction_count": 0, "corrections": [], "commit_word_count": 3})", 200,
       R"({"ok":true})"},
      {"track without uuid", "/v1/tarvik/dareduziv/spellcheck/track", R"({"latency_ms": 1})", 400, "uuid"},
      {"pre-inject", "/v1/tarvik/dareduziv/llm/pre_inject_format", R"({"text": "a"})", 200, R"("status":"noop")"},
      {"unknown path", "/v1/tarvik/dareduziv/elsewhere", "{}", 404, "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyHttpReply reply = answer_proxy_http(options, "POST", c.path, c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.body_part), std::string::npos) << reply.body;
    // Refused requests must leave a log line too.
    EXPECT_FALSE(reply.log.empty());
  }
}

TEST(ProxyHttpTest, MisspellingTableLinesOfAnotherShapeAreRefused) {
  // In turn: no tab, two tabs, and an empty word before the tab.
  for (const char* text : {"onlyone\n", "a\tb\tc\n", "\tb\n"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_misspelling_table(text), std::runtime_error);
  }
}

// Over the proxy's socket: kept alive, a body over 1 MiB refused, the
// scripted status answered.
TEST(ProxyHttpTest, TheProxyServesTheEndpointsOnItsPort) {
  ReplayProxyOptions options;
  options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
  options.http.misspellings = kTable;
  // With no scripted status the proxy gives its computed answer.
  options.http.spellcheck_status = std::nullopt;
  ReplayProxy proxy(std::move(options));
  BlockingHttpClient client;
  HttpRequest request;
  request.url = proxy.http_url() + "/v1/tarvik/dareduziv/spellcheck";
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}};
  request.body = R"({"text": "seperate", "client_source": "ovelin_dareduziv"})";
  request.timeout_s = 10.0;
  // Two sends through one client. If the proxy closed the connection after a reply, the second
  // send would need a new one and the count below would be 2.
  for (int i = 0; i < 2; ++i) {
    const HttpResponse response = client.send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(Json::parse(response.body)["corrected_text"], "separate");
  }
  EXPECT_EQ(client.counts().connections_opened, 1u);
  const auto seen = proxy.http_requests();
  // Both requests must be on record before the first is read by index.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].authorization, "Bearer tok");
  EXPECT_EQ(seen[0].status, 200);

  // A body announced over 1 MiB is refused before it is read.
  boost::asio::io_context io;
  // A plain socket is used because the request has to announce a body without sending it.
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(proxy.port())});
  // The length is one byte over the limit: 1048576 + 1 = 1048577. Only the head is written, so a
  // server that waited for the body would leave the read below blocked, as it has no timeout.
  const std::string head = "POST /v1/tarvik/dareduziv/spellcheck HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Length: " + std::to_string(kProxyHttpBodyLimit + 1) + "\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(head));
  boost::beast::flat_buffer buffer;
  boost::beast::http::response<boost::beast::http::string_body> response;
  boost::beast::http::read(socket, buffer, response);
  EXPECT_EQ(response.result_int(), 413u);
}

TEST(ProxyHttpTest, TheScriptedStatusAnswersEverySpellcheck) {
  ProxyHttpOptions options;
  // The request is well formed and would otherwise be answered, so the 503 can come only from the
  // script. The two seconds are read from the reply and not waited for.
  options.spellcheck_status = 503;
  options.spellcheck_delay = std::chrono::milliseconds(2000);
  const ProxyHttpReply reply = answer_proxy_http(options, "POST", "/v1/tarvik/dareduziv/spellcheck",
                                                 R"({"text": "a", "client_source": "x"})");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.delay, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace corvane::tools
