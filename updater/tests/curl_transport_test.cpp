/*
 * Runs CurlTransport against a real socket on loopback, so the request text and the handling of
 * odd replies are checked without a network. A test starts a OneShotServer with its canned reply,
 * calls Get with the server's Url, and then looks at what the sinks of Collected gathered. Get
 * returns an empty optional when the transfer ended without an error, which is why success reads
 * as EXPECT_FALSE. HTTP statuses such as 302 arrive through the head and are not errors at this
 * level.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "updater/download/curl_transport.h"
#include "updater/files/updater_files.h"

namespace ovelin::updater::posix {
namespace {

// Answers one connection on loopback with a canned response and keeps the
// request it read.
class OneShotServer {
 public:
  explicit OneShotServer(std::string response) : response_(std::move(response)) {
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at 0 in bind, so the kernel picked a free one; getsockname is the way to
    // learn it for Url.
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Listening starts before the thread does, so a client that connects before accept runs waits
    // in the backlog and is not refused.
    EXPECT_EQ(::listen(listener_.get(), 1), 0);
    thread_ = std::thread([this] {
      UniqueFd client(::accept(listener_.get(), nullptr, nullptr));
      char buffer[4096];
      // A request may arrive in several pieces; the blank line marks its end, since a GET carries
      // no body.
      while (request_.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(client.get(), buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request_.append(buffer, static_cast<std::size_t>(got));
      }
      ::send(client.get(), response_.data(), response_.size(), MSG_NOSIGNAL);
    });
  }
  // The join waits for accept to return, so a test has to connect once or it hangs here. It also
  // keeps the listener and both strings alive until the thread is done with them.
  ~OneShotServer() { thread_.join(); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/bucket/p.tar.gz"; }
  const std::string& request() const { return request_; }

 private:
  UniqueFd listener_;
  int port_ = 0;
  std::string response_;
  std::string request_;
  std::thread thread_;
};

// Both sinks capture this, so a copy would still write into the object it was copied from; the
// tests use each Collected in place.
struct Collected {
  std::optional<HttpResponseHead> head;
  std::string body;
  HttpTransport::HeadSink on_head = [this](const HttpResponseHead& h) -> std::optional<TransferError> {
    head = h;
    return std::nullopt;
  };
  HttpTransport::BodySink on_body = [this](std::string_view chunk) -> std::optional<TransferError> {
    body += chunk;
    return std::nullopt;
  };
};

TEST(CurlTransport, ContentLength) {
  EXPECT_EQ(ParseContentLength("20000"), 20000u);
  EXPECT_EQ(ParseContentLength("1234567890123456789"), 1234567890123456789u);
  // Twenty digits are refused although this value would still fit in 64 unsigned bits; the
  // nineteen-digit one above is accepted.
  EXPECT_EQ(ParseContentLength("12345678901234567890"), std::nullopt);
  EXPECT_EQ(ParseContentLength(""), std::nullopt);
  EXPECT_EQ(ParseContentLength("-1"), std::nullopt);
}

TEST(CurlTransport, ARangedGetAndItsHead) {
  OneShotServer server(
      "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\nContent-Range: bytes 10-14/15\r\nConnection: close\r\n\r\n"
      "hello");
  CurlTransport transport(nullptr, std::nullopt);
  Collected got;
  // Offset 10 must become the open range "bytes=10-"; the reply's bytes 10 to 14 are the five of
  // "hello".
  EXPECT_FALSE(transport.Get(server.Url(), 10, got.on_head, got.on_body));
  ASSERT_TRUE(got.head);
  EXPECT_EQ(got.head->status, 206);
  EXPECT_EQ(got.head->content_length, 5u);
  EXPECT_EQ(got.head->content_range, "bytes 10-14/15");
  EXPECT_EQ(got.body, "hello");
  EXPECT_NE(server.request().find("Range: bytes=10-\r\n"), std::string::npos) << server.request();
  EXPECT_NE(server.request().find("User-Agent: OvelinDareduzivUpdater/1\r\n"), std::string::npos);
}

TEST(CurlTransport, ABodyCutShortEndsWithoutAnError) {
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nhello");
  CurlTransport transport(nullptr, std::nullopt);
  Collected got;
  // Ten bytes are announced and five arrive before the close. That is no transfer error here, so
  // the caller has to compare the body with content_length to notice the cut.
  EXPECT_FALSE(transport.Get(server.Url(), 0, got.on_head, got.on_body));
  EXPECT_EQ(got.head->content_length, 10u);
  EXPECT_EQ(got.body, "hello");
}

TEST(CurlTransport, RedirectsAreNotFollowed) {
  OneShotServer server("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n");
  CurlTransport transport(nullptr, std::nullopt);
  Collected got;
  EXPECT_FALSE(transport.Get(server.Url(), 0, got.on_head, got.on_body));
  ASSERT_TRUE(got.head);
  EXPECT_EQ(got.head->status, 302);
}

TEST(CurlTransport, AHeadRefusedByTheSinkEndsTheTransfer) {
  OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  CurlTransport transport(nullptr, std::nullopt);
  std::string body;
  const auto failure = transport.Get(
      server.Url(), 0,
      [](const HttpResponseHead&) -> std::optional<TransferError> {
        // An error returned by the head sink comes back from Get unchanged, and the body sink is
        // not called.
        return TransferError{2, "package_too_large", {}, false};
      },
      [&](std::string_view chunk) -> std::optional<TransferError> {
        body += chunk;
        return std::nullopt;
      });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failure_code, "package_too_large");
  EXPECT_TRUE(body.empty());
}

TEST(CurlTransport, NoServerIsUnreachable) {
  CurlTransport transport(nullptr, std::nullopt);
  Collected got;
  // The probe is bound but never listens, so its port refuses connections; holding it open until
  // the end keeps another process from taking that port.
  UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const auto refused = transport.Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", 0,
                                     got.on_head, got.on_body);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->failure_code, "download_unreachable");
  // 7 is curl's code for a failed connect; status 1 files it under blocked or unreachable, not
  // under failed.
  EXPECT_EQ(refused->detail, "curl_easy_perform:7");
  EXPECT_EQ(refused->status, 1);

}

}  // namespace
}  // namespace ovelin::updater::posix
