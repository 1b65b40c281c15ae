#pragma once
// Stand-ins for the MEDITECH browser extension in the server's tests.
//
// FakeMeditechExtension: one browser tab, a QWebSocket on the test's thread
// (its events run while the test waits with waitUntil). It records every
// message the desktop sends and answers each call with what `answer` gives
// for it (nothing: the call stays unanswered).
//
// RawWsClient: a bare TCP connection with blocking reads, for what a
// QWebSocket cannot send: hand-written requests and frames (masked or not,
// pings, close frames with any payload, announced lengths that never come),
// and over a connection another user made.
#include <QByteArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner::testing {

inline constexpr const char* kTestExtensionOrigin = "chrome-extension://ovelintestextension";

class FakeMeditechExtension {
 public:
  // The reply text for one call, or nullopt to leave it unanswered.
  using Answer = std::function<std::optional<std::string>(const QJsonObject& call)>;

  explicit FakeMeditechExtension(int port, std::string origin = kTestExtensionOrigin);

  // Connects and waits for the desktop hello; false when it did not come.
  bool connect();
  // The extension's hello with `extension` as its identity object.
  void hello(int version = 3, const std::string& extension = R"({"build":"1.2.3","browser":"Chrome"})");
  void send(const std::string& text);
  void focus(bool focused, const std::string& control, const std::string& reason = "user_input");
  void close();
  bool waitClosed();

  // The calls received so far (messages with "method"), oldest first.
  std::vector<QJsonObject> calls() const;
  // Every message received, as text.
  const std::vector<std::string>& received() const { return received_; }
  // Waits for the n-th call (0-based); nullopt when it did not come.
  std::optional<QJsonObject> waitForCall(std::size_t index);
  // The result message for `call`.
  static std::string Result(const QJsonObject& call, const std::string& result_json);

  Answer answer;
  QWebSocket& socket() { return socket_; }

 private:
  int port_;
  QWebSocket socket_;
  std::vector<std::string> received_;
  bool disconnected_ = false;
};

class RawWsClient {
 public:
  explicit RawWsClient(int port);
  // Over a connection to `port` made elsewhere (by another user, say); the
  // client takes the descriptor over.
  RawWsClient(int port, int connected_descriptor);
  bool connected() const { return connected_; }

  // The request text as given; the answer's head (up to its blank line), or
  // empty when the server closed without answering.
  std::string request(const std::string& text);
  // An upgrade request of `origin` (empty: none) and `host`.
  static std::string UpgradeRequest(int port, const std::string& origin = kTestExtensionOrigin,
                                    const std::string& host = {});
  // Upgrades and reads the desktop hello; false when either failed.
  bool upgrade();

  // One client frame: `opcode`, masked unless told otherwise, FIN set
  // unless told otherwise.
  void sendFrame(std::uint8_t opcode, const QByteArray& payload, bool masked = true, bool fin = true);
  // Raw bytes as they are.
  void sendBytes(const QByteArray& bytes);

  struct Frame {
    std::uint8_t opcode = 0;
    // The length form: 0 (in the first byte), 126 or 127.
    int length_form = 0;
    QByteArray payload;
  };
  // The next frame from the server; nullopt when none came (closed, or the
  // deadline).
  std::optional<Frame> readFrame(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits until the server closes the connection.
  bool waitClosed();
  // Waits until at least `count` bytes the server wrote have arrived, and
  // leaves them unread.
  bool waitForBytes(qint64 count);
  // Keeps this end's receive buffer at `bytes`, so that a server writing
  // more than that, and more than its own buffer holds, waits in its send.
  void limitReceiveBuffer(int bytes);
  void close() { socket_.abort(); }

 private:
  bool readExactly(qint64 count, QByteArray& out, std::chrono::milliseconds deadline);

  int port_;
  QTcpSocket socket_;
  bool connected_ = false;
  QByteArray buffer_;
};

}  // namespace runner::testing
