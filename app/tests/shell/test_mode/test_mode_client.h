/*
 * Splits an exchange into two steps: testModeRequestText writes the raw request, and
 * sendToTestMode sends any text unchanged and parses the reply into a TestModeAnswer. A test can
 * therefore send a request without a token, or one it has written by hand.
 */
#pragma once
// A plain HTTP/1.1 client for the test-automation server's tests: one
// request on its own loopback connection, read until the reply's body is
// complete (bounded by the event deadline).
#include <QTcpSocket>

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

struct TestModeAnswer {
  int status = 0;
  std::string contentType;
  std::string body;
  base::Json json() const { return body.empty() ? base::Json() : base::Json::parse(body); }
};

inline std::string testModeRequestText(const std::string& method, const std::string& target,
                                       const std::optional<std::string>& token, const std::string& body = {}) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (token) text += "x-test-mode-token: " + *token + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return text;
}

// The reply to the raw request text; status 0 when none came in time.
inline TestModeAnswer sendToTestMode(std::uint16_t port, const std::string& request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!uiruntime::testing::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return {};
  socket.write(request.data(), static_cast<qint64>(request.size()));
  std::string received;
  TestModeAnswer answer;
  // waitUntil runs this repeatedly. The bytes add up in received across runs, and the head is
  // parsed again from its start each time.
  const auto complete = [&] {
    received += socket.readAll().toStdString();
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const std::string head = received.substr(0, end);
    std::size_t length = 0;
    std::size_t at = 0;
    // The search starts at the first line break, so the status line is never read as a header.
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const std::size_t colon = head.find(':', at);
      // The head was cut before the blank line, so its last header has no line break and ends at
      // head.size().
      const std::size_t line_end = std::min(head.find("\r\n", at), head.size());
      if (colon == std::string::npos || colon > line_end) continue;
      std::string name = head.substr(at, colon - at);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = head.substr(colon + 1, line_end - colon - 1);
      value.erase(0, value.find_first_not_of(' '));
      if (name == "content-length") length = std::stoul(value);
      if (name == "content-type") answer.contentType = value;
    }
    // The 4 is the blank line: a head of 40 bytes with Content-Length 5 is complete at 49 bytes.
    if (received.size() < end + 4 + length) return false;
    // In "HTTP/1.1 200 OK" the first space is at 8, so the code is read from 9 to 11.
    answer.status = std::stoi(head.substr(head.find(' ') + 1, 3));
    answer.body = received.substr(end + 4, length);
    return true;
  };
  if (!uiruntime::testing::waitUntil(complete)) return {};
  return answer;
}

}  // namespace app::test
