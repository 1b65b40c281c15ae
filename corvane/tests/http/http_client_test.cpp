// The HTTP client against a scripted loopback server: kept-alive reuse, a
// connection the server closed while idle, a reply that is cut, too large,
// trickled or late, redirects not followed, TLS verification and the
// loopback rule for plain http, on both the blocking and the loop forms.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "corvane/config/tls.h"
#include "base/url_parts.h"
#include "corvane/http/http_client.h"
#include "corvane/tests/support/run_on_loop.h"
#include "corvane/tests/support/scripted_http_server.h"
#include "corvane/tests/support/test_certificates.h"
#include "corvane/tests/support/timed_call.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::run_on_loop;
using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::ServedRequest;

// Sets the body alone; the status stays at the default, which the tests expect to be 200. Each
// call returns a new reply that a handler can alter freely.
ScriptedReply ok(std::string body = R"({"ok": true})") {
  ScriptedReply reply;
  reply.body = std::move(body);
  return reply;
}

// Tests about time-outs pass a shorter limit, in seconds; the others keep the 5 s default. The
// body limit stays at its own default unless a test sets it.
HttpRequest post(const std::string& url, double timeout_s = 5.0) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = "{}";
  request.timeout_s = timeout_s;
  return request;
}

TEST(BlockingHttpClientTest, RequestsReuseTheKeptAliveConnection) {
  ScriptedHttpServer server([](const ServedRequest&) { return ok(); });
  BlockingHttpClient client;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client.send(post(server.url("/a"))).status, 200);
  // Both ends are counted: three requests over one connection make one opening and two reuses.
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(client.counts().connections_opened, 1u);
  EXPECT_EQ(client.counts().reused, 2u);
  const auto requests = server.requests();
  // Guards the indexing below, which would be out of bounds if a request had gone missing.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].body, "{}");
}

// The server closes the connection after its reply while advertising
// keep-alive: the next request notices before reuse and opens another,
// without a retry of a sent request.
TEST(BlockingHttpClientTest, AnIdleConnectionTheServerClosedIsNotReused) {
  ScriptedHttpServer server([](const ServedRequest&) {
    ScriptedReply reply = ok();
    reply.close_after = true;
    return reply;
  });
  BlockingHttpClient client;
  ASSERT_EQ(client.send(post(server.url("/a"))).status, 200);
  // Without this wait the second request might start while the connection still looks open, and
  // the result would depend on timing.
  ASSERT_TRUE(server.wait_until([&] { return server.closed_connections() == 1; }));
  EXPECT_EQ(client.send(post(server.url("/a"))).status, 200);
  // Two sends and two requests received: neither was sent twice.
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(client.counts().connections_opened, 2u);
  EXPECT_EQ(client.counts().reused, 0u);
}

// Replies that fail the exchange, each as a transport error (not a time-out)
// and each closing its connection.
TEST(BlockingHttpClientTest, BrokenRepliesAreTransportErrors) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::size_t body_limit;
    const char* message_part;
  };
  ScriptedReply cut = ok(std::string(100, 'x'));
  // The reply stops after 10 bytes, short of its 100-byte body, so the client sees the connection
  // end too early.
  cut.cut_after = 10;
  ScriptedReply large = ok(std::string(2000, 'x'));
  const Case cases[] = {
      {"cut mid-body", cut, kDefaultReplyBodyLimit, "cut off"},
      {"over the body limit", large, 1000, "longer than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler refers to c, which outlives the server because the server is local to the loop
    // body.
    ScriptedHttpServer server([&](const ServedRequest&) { return c.reply; });
    BlockingHttpClient client;
    HttpRequest request = post(server.url("/a"));
    request.body_limit = c.body_limit;
    try {
      client.send(request);
      ADD_FAILURE() << "no error";
    } catch (const HttpTransportError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
    // A connection with missing or unread body bytes must not go back to the pool, or the next
    // request could read the leftovers as its own reply.
    EXPECT_EQ(client.counts().idle, 0u);
  }
}

TEST(BlockingHttpClientTest, ARedirectIsAReplyNotFollowed) {
  ScriptedHttpServer server([&](const ServedRequest&) {
    ScriptedReply reply = ok("moved");
    reply.status = 302;
    // Names under .invalid are reserved and never resolve, so a client that followed the redirect
    // would fail instead of returning 302.
    reply.headers = {{"Location", "https://example.invalid/elsewhere"}};
    return reply;
  });
  BlockingHttpClient client;
  EXPECT_EQ(client.send(post(server.url("/a"))).status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
}

// A byte every 100 ms would keep a per-phase limit from ever running out:
// the request as a whole ends at its limit, and the calling thread is free.
TEST(BlockingHttpClientTest, ATricklingReplyEndsAtTheWholeRequestLimit) {
  constexpr auto kLimit = 500ms;
  // The 200 bytes take 20 s; a loaded machine may end the request late, but
  // never by the reply's length.
  constexpr auto kLoadedMachineMargin = 2500ms;
  ScriptedHttpServer server([](const ServedRequest&) {
    ScriptedReply reply = ok(std::string(200, 'x'));
    reply.trickle = 100ms;
    return reply;
  });
  BlockingHttpClient client;
  const std::optional<test::TimedCall> call = test::timed_call(
      [&] {
        // The outcome travels as a string, so an unexpected exception is named in the failure
        // message. The time-out handler stands before the std::exception one because the first
        // handler that fits is taken.
        try {
          client.send(post(server.url("/a"), std::chrono::duration<double>(kLimit).count()));
          return std::string("answered");
        } catch (const HttpTimeoutError&) {
          return std::string("timeout");
        } catch (const std::exception& error) {
          return std::string("other: ") + error.what();
        }
      },
      60s);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->outcome, "timeout");
  // The lower bound shows that the request was not given up early. The upper bound is 500 + 2500 =
  // 3000 ms, far below the 20 s the full reply would take.
  EXPECT_GE(call->took, kLimit);
  EXPECT_LT(call->took, kLimit + kLoadedMachineMargin);
}

// A timed-out request's reply arrives later on its connection: the next
// request never reads it as its own.
TEST(BlockingHttpClientTest, ALateReplyNeverReachesTheNextRequest) {
  // Atomic because the handler has to run on another thread while send() blocks this one.
  std::atomic<int> served{0};
  ScriptedHttpServer server([&](const ServedRequest&) {
    // The post-increment yields 0 for the first request alone, so that one is answered with
    // "first" and held back, and later ones get "second" at once.
    ScriptedReply reply = ok(served++ == 0 ? "first" : "second");
    if (reply.body == "first") reply.hold = true;
    return reply;
  });
  BlockingHttpClient client;
  EXPECT_THROW(client.send(post(server.url("/a"), 0.2)), HttpTimeoutError);
  // Released before the second request, so the stale "first" can arrive while "second" is being
  // awaited.
  server.release_held();
  const HttpResponse second = client.send(post(server.url("/a")));
  EXPECT_EQ(second.body, "second");
  // Two openings show that the timed-out connection was dropped, not pooled; that is what keeps
  // "first" out of the second response.
  EXPECT_EQ(client.counts().connections_opened, 2u);
}

TEST(BlockingHttpClientTest, PlainHttpToAHostThatIsNotLoopbackIsRefusedWithoutConnecting) {
  BlockingHttpClient client;
  // A private address does not count as loopback, and a loopback address does not excuse a scheme
  // other than http. No server is needed, since the refusal comes before any connection is opened.
  for (const char* url : {"http://example.com/v1", "http://10.0.0.1:8080/v1", "ftp://127.0.0.1/v1"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(client.send(post(url)), HttpTransportError);
  }
  EXPECT_EQ(client.counts().connections_opened, 0u);
}

TEST(BlockingHttpClientTest, AClosedClientFailsAtOnce) {
  ScriptedHttpServer server([](const ServedRequest&) { return ok(); });
  BlockingHttpClient client;
  // The server is up and would answer, so the error below can only come from the client's closed
  // state.
  client.close();
  EXPECT_THROW(client.send(post(server.url("/a"))), HttpTransportError);
  EXPECT_EQ(server.connections(), 0u);
}

// Closing and dropping the client's other owner while a request is under
// way: the request ends cleanly (the sanitizers watch the memory).
TEST(BlockingHttpClientTest, ClosingDuringARequestIsClean) {
  ScriptedHttpServer server([](const ServedRequest&) {
    ScriptedReply reply = ok();
    reply.hold = true;
    return reply;
  });
  auto client = std::make_shared<BlockingHttpClient>();
  // The lambda holds its own shared_ptr, which keeps the client alive until send() returns even
  // though the test drops its owner below. The URL is computed here, before the thread starts.
  std::future<int> status = std::async(std::launch::async, [owner = client, url = server.url("/a")] {
    return owner->send(post(url)).status;
  });
  // Makes sure the request has reached the server. Otherwise close() could come first and send()
  // would fail as it does on a closed client.
  ASSERT_TRUE(server.wait_until([&] { return server.requests().size() == 1; }));
  client->close();
  client.reset();
  server.release_held();
  ASSERT_EQ(status.wait_for(15s), std::future_status::ready);
  // close() lets a request under way finish: the reply is released only after closing, and it
  // still arrives as a 200.
  EXPECT_EQ(status.get(), 200);
}

// -- TLS -----------------------------------------------------------------------------

struct TlsFixture {
  // The root of trust: issued with no issuer above it, it signs what leaf() hands to servers, and
  // options() adds it to what the client accepts.
  test::Issued ca = test::issue("Corvane Test CA", nullptr, true);
  HttpClientOptions options() const {
    HttpClientOptions out;
    // The PEM text is captured by value, so the factory does not depend on the fixture's lifetime,
    // and each call builds a new context.
    out.tls_factory = [pem = test::pem_of(ca.cert.get())] {
      auto context = create_client_ssl_context();
      context->add_trusted_pem(pem);
      return context;
    };
    return out;
  }
  // san lists the names and addresses the certificate is valid for. The result is PEM text, so the
  // issued objects can go out of scope here.
  test::ServerTls leaf(const std::string& san) const {
    const test::Issued issued = test::issue("proxy", &ca, false, san);
    return {test::pem_of(issued.cert.get()), test::key_pem_of(issued.key.get())};
  }
};

TEST(BlockingHttpClientTest, TlsIsVerifiedAgainstTheTrustAndTheHostName) {
  TlsFixture tls;
  struct Case {
    const char* name;
    std::string san;
    std::string host;
    bool connects;
  };
  const Case cases[] = {
      {"trusted, host name matches", "DNS:localhost,IP:127.0.0.1", "localhost", true},
      {"trusted, IP address matches", "DNS:localhost,IP:127.0.0.1", "127.0.0.1", true},
      {"wrong host name", "DNS:elsewhere.example", "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server([](const ServedRequest&) { return ok(); }, tls.leaf(c.san));
    BlockingHttpClient client(tls.options());
    if (c.connects) {
      EXPECT_EQ(client.send(post(server.url("/a", c.host))).status, 200);
      // The second send shows that a verified connection is pooled like a plain one: one opening
      // serves both.
      EXPECT_EQ(client.send(post(server.url("/a", c.host))).status, 200);
      EXPECT_EQ(client.counts().connections_opened, 1u);
    } else {
      EXPECT_THROW(client.send(post(server.url("/a", c.host))), HttpTransportError);
      // No request was recorded, so nothing was handed over before verification had finished.
      EXPECT_TRUE(server.requests().empty());
    }
  }
}

TEST(BlockingHttpClientTest, AServerOutsideTheTrustIsRefused) {
  TlsFixture tls;
  const test::Issued stranger = test::issue("Stranger CA", nullptr, true);
  // The IP entry matches the URL's host, which leaves the unknown issuer as the sole reason for
  // refusal.
  const test::Issued leaf = test::issue("proxy", &stranger, false, "IP:127.0.0.1");
  ScriptedHttpServer server([](const ServedRequest&) { return ok(); },
                            test::ServerTls{test::pem_of(leaf.cert.get()), test::key_pem_of(leaf.key.get())});
  BlockingHttpClient client(tls.options());
  EXPECT_THROW(client.send(post(server.url("/a"))), HttpTransportError);
  EXPECT_TRUE(server.requests().empty());
}

// -- On the loop ---------------------------------------------------------------------

TEST(AsyncHttpClientTest, RequestsOnTheLoopShareOnePoolAndEndAtTheirLimit) {
  std::atomic<int> served{0};
  ScriptedHttpServer server([&](const ServedRequest&) {
    ScriptedReply reply = ok();
    // served++ yields 2 for the third request. Its 50 bytes at 100 ms each take about 5 s, far
    // past the 0.3 s limit given below.
    if (served++ == 2) reply.trickle = 100ms;
    reply.body = std::string(50, 'x');
    return reply;
  });
  boost::asio::io_context io;
  AsyncHttpClient client(io);
  // The client does its work while io is being run, and each run_on_loop call drives one request
  // to its result or rethrows its error. The pooled connection has to survive between these runs
  // for the reuse count to reach 1.
  EXPECT_EQ(run_on_loop(io, client.send(post(server.url("/a")))).body.size(), 50u);
  EXPECT_EQ(run_on_loop(io, client.send(post(server.url("/a")))).status, 200);
  EXPECT_EQ(client.counts().reused, 1u);
  EXPECT_THROW(run_on_loop(io, client.send(post(server.url("/a"), 0.3))), HttpTimeoutError);
  client.close();
  EXPECT_TRUE(client.closed());
  // Sending after close() is still a valid call; the error surfaces when the request is run on the
  // loop.
  EXPECT_THROW(run_on_loop(io, client.send(post(server.url("/a")))), HttpTransportError);
}

TEST(HttpHelpersTest, HostHeaderAndMultipartBody) {
  // The scheme's default port is left out, as 443 is for https. An IPv6 address gets brackets,
  // since its own colons would run into the port: "::1" with 8080 gives "[::1]:8080". An absent
  // port adds nothing.
  EXPECT_EQ(host_header_value(base::UrlParts{"https", "proxy.example", 443, "/"}), "proxy.example");
  EXPECT_EQ(host_header_value(base::UrlParts{"http", "::1", 8080, "/"}), "[::1]:8080");
  EXPECT_EQ(host_header_value(base::UrlParts{"http", "localhost", std::nullopt, "/"}), "localhost");
  // The explicit length 6 keeps the zero byte and the "x" after it; built from a plain C string,
  // the content would end after "RIFF". The empty file name of the first part leaves the filename
  // attribute out.
  const MultipartBody body = multipart_body({{"meta", "", "application/json", "{}"},
                                             {"audio", "slice.wav", "audio/wav", std::string("RIFF\0x", 6)}});
  // Read back from the header, so the test does not depend on which boundary was chosen.
  const std::string boundary = body.content_type.substr(body.content_type.find('=') + 1);
  EXPECT_TRUE(body.content_type.starts_with("multipart/form-data; boundary="));
  // The line break before each delimiter belongs to the delimiter, not to the part, so binary
  // content keeps its exact bytes. The last delimiter ends in two extra dashes.
  EXPECT_EQ(body.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"meta\"\r\n" +
                           "Content-Type: application/json\r\n\r\n{}\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"slice.wav\"\r\n" +
                           "Content-Type: audio/wav\r\n\r\n" + std::string("RIFF\0x", 6) + "\r\n--" + boundary +
                           "--\r\n");
}

}  // namespace
}  // namespace corvane
