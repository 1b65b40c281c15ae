/*
 * Two WebSocket clients that play the browser's side against a server on the loopback address. In
 * FakeMeditechExtension the socket's signals fill received_ and set disconnected_, and the waiting
 * methods watch these two while the events run. RawWsClient writes and parses the HTTP heads and
 * WebSocket frames itself, with blocking calls. Its incoming bytes all pass through buffer_, so
 * what one method reads beyond its need is there for the next. On a raw connection the upgrade has
 * to come before readFrame, which would otherwise take the HTTP head for a frame.
 */
#include "runner/tests/support/fake_meditech_extension.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

namespace {
std::optional<QJsonObject> ParseObject(const std::string& text) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
  if (!document.isObject()) return std::nullopt;
  return document.object();
}
}  // namespace

FakeMeditechExtension::FakeMeditechExtension(int port, std::string origin)
    : port_(port), socket_(QString::fromStdString(origin)) {
  QObject::connect(&socket_, &QWebSocket::disconnected, &socket_, [this] { disconnected_ = true; });
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_, [this](const QString& message) {
    // Recorded before it is answered, so calls() already holds this call when answer runs.
    received_.push_back(message.toStdString());
    const std::optional<QJsonObject> call = ParseObject(received_.back());
    // Only an object with "method" is a call; the desktop's hello is just recorded. An empty
    // answer is not invoked, as std::function would throw.
    if (!call || !call->contains(QLatin1String("method")) || !answer) return;
    if (const std::optional<std::string> reply = answer(*call)) send(*reply);
  });
}

bool FakeMeditechExtension::connect() {
  socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port_)));
  // open() returns before the connection stands, so the first message or a disconnect ends the
  // wait. disconnected_ is not reset afterwards, so one object serves one connection.
  uiruntime::testing::waitUntil([this] { return !received_.empty() || disconnected_; });
  return !received_.empty() && received_.front() == R"({"type":"hello","desktopVersion":2})";
}

void FakeMeditechExtension::hello(int version, const std::string& extension) {
  send(R"({"type":"hello","extensionVersion":)" + std::to_string(version) + R"(,"extension":)" + extension + "}");
}

void FakeMeditechExtension::send(const std::string& text) { socket_.sendTextMessage(QString::fromStdString(text)); }

// Both strings go into the JSON as they are, so they must need no escaping.
void FakeMeditechExtension::focus(bool focused, const std::string& control, const std::string& reason) {
  send(std::string(R"({"event":"focusChanged","focused":)") + (focused ? "true" : "false") + R"(,"controlId":")" +
       control + R"(","reason":")" + reason + "\"}");
}

void FakeMeditechExtension::close() { socket_.close(); }

bool FakeMeditechExtension::waitClosed() {
  return uiruntime::testing::waitUntil([this] { return disconnected_; });
}

std::vector<QJsonObject> FakeMeditechExtension::calls() const {
  std::vector<QJsonObject> calls;
  for (const std::string& text : received_) {
    const std::optional<QJsonObject> message = ParseObject(text);
    if (message && message->contains(QLatin1String("method"))) calls.push_back(*message);
  }
  return calls;
}

// Index 2 needs three calls, however many other messages came between them. Each check parses
// received_ anew.
std::optional<QJsonObject> FakeMeditechExtension::waitForCall(std::size_t index) {
  if (!uiruntime::testing::waitUntil([&] { return calls().size() > index; })) return std::nullopt;
  return calls()[index];
}

// An id of "7" with {"ok":true} gives {"id":"7","result":{"ok":true}}. An id that is not a string
// comes out empty.
std::string FakeMeditechExtension::Result(const QJsonObject& call, const std::string& result_json) {
  return R"({"id":")" + call.value(QLatin1String("id")).toString().toStdString() + R"(","result":)" + result_json +
         "}";
}

RawWsClient::RawWsClient(int port) : port_(port) {
  socket_.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  connected_ = socket_.waitForConnected(10000);
}

RawWsClient::RawWsClient(int port, int connected_descriptor) : port_(port) {
  connected_ = socket_.setSocketDescriptor(connected_descriptor);
}

// Moves exactly count bytes from the front of buffer_ to out. On false, out is unchanged and the
// bytes that did come stay in buffer_. A count of 0 succeeds at once, as an empty payload needs.
bool RawWsClient::readExactly(qint64 count, QByteArray& out, std::chrono::milliseconds deadline) {
  QDeadlineTimer timer(deadline);
  while (buffer_.size() < count) {
    buffer_ += socket_.readAll();
    if (buffer_.size() >= count) break;
    if (timer.hasExpired() || socket_.state() != QAbstractSocket::ConnectedState) {
      // The last bytes may have come together with the close, so they are taken in before giving
      // up.
      buffer_ += socket_.readAll();
      if (buffer_.size() >= count) break;
      return false;
    }
    socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timer.remainingTime())));
  }
  out = buffer_.left(count);
  buffer_.remove(0, count);
  return true;
}

std::string RawWsClient::request(const std::string& text) {
  socket_.write(QByteArray::fromStdString(text));
  socket_.waitForBytesWritten(10000);
  QDeadlineTimer timer(std::chrono::seconds(10));
  while (buffer_.indexOf("\r\n\r\n") < 0 && !timer.hasExpired()) {
    if (!socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timer.remainingTime())))) {
      buffer_ += socket_.readAll();
      if (socket_.state() != QAbstractSocket::ConnectedState) break;
      continue;
    }
    buffer_ += socket_.readAll();
  }
  const qsizetype end = buffer_.indexOf("\r\n\r\n");
  if (end < 0) return {};
  const std::string head = buffer_.left(end + 4).toStdString();
  // Only the head is cut off: the server's first frame can arrive in the same read, and readFrame
  // then finds it in buffer_.
  buffer_.remove(0, end + 4);
  return head;
}

// With port 8080 and an empty host, the Host header is the loopback address followed by :8080. The
// line break added at the end makes the blank line that closes the head.
std::string RawWsClient::UpgradeRequest(int port, const std::string& origin, const std::string& host) {
  std::string text = "GET / HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) text += "Origin: " + origin + "\r\n";
  return text + "\r\n";
}

bool RawWsClient::upgrade() {
  const std::string head = request(UpgradeRequest(port_));
  if (head.rfind("HTTP/1.1 101", 0) != 0) return false;
  const std::optional<Frame> hello = readFrame();
  return hello && hello->payload == R"({"type":"hello","desktopVersion":2})";
}

// A masked text frame (opcode 1) of 5 bytes with FIN set starts 0x81 0x85, followed by the four
// key bytes and the payload.
void RawWsClient::sendFrame(std::uint8_t opcode, const QByteArray& payload, bool masked, bool fin) {
  QByteArray frame;
  frame.append(static_cast<char>((fin ? 0x80 : 0) | opcode));
  const char mask_bit = masked ? static_cast<char>(0x80) : 0;
  const auto size = static_cast<quint64>(payload.size());
  if (size <= 125) {
    frame.append(static_cast<char>(mask_bit | static_cast<char>(size)));
  } else if (size <= 0xFFFF) {
    // A payload of 300 bytes is announced as 126, then 0x01 0x2C, high byte first.
    frame.append(static_cast<char>(mask_bit | 126));
    frame.append(static_cast<char>(size >> 8));
    frame.append(static_cast<char>(size & 0xFF));
  } else {
    frame.append(static_cast<char>(mask_bit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.append(static_cast<char>((size >> shift) & 0xFF));
  }
  const char key[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) frame.append(key, 4);
  for (qsizetype i = 0; i < payload.size(); ++i) {
    frame.append(masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i]);
  }
  sendBytes(frame);
}

void RawWsClient::sendBytes(const QByteArray& bytes) {
  socket_.write(bytes);
  // Pushes Qt's write buffer out here, so that no event loop has to run for it.
  socket_.waitForBytesWritten(10000);
}

// The deadline holds for each of up to three reads, not for the frame as a whole. FIN and the mask
// bit are dropped, and the payload is returned as it came.
std::optional<RawWsClient::Frame> RawWsClient::readFrame(std::chrono::milliseconds deadline) {
  QByteArray head;
  if (!readExactly(2, head, deadline)) return std::nullopt;
  Frame frame;
  frame.opcode = static_cast<std::uint8_t>(head[0]) & 0x0F;
  quint64 length = static_cast<std::uint8_t>(head[1]) & 0x7F;
  if (length == 126 || length == 127) {
    frame.length_form = static_cast<int>(length);
    QByteArray extended;
    if (!readExactly(length == 126 ? 2 : 8, extended, deadline)) return std::nullopt;
    length = 0;
    // The bytes 0x01 0x2C give 1, then 256 + 44 = 300. The cast keeps bytes from 0x80 up from
    // widening to negative numbers.
    for (char byte : extended) length = (length << 8) | static_cast<std::uint8_t>(byte);
  }
  if (!readExactly(static_cast<qint64>(length), frame.payload, deadline)) return std::nullopt;
  return frame;
}

bool RawWsClient::waitForBytes(qint64 count) {
  QDeadlineTimer timer(std::chrono::seconds(10));
  while (buffer_.size() < count && !timer.hasExpired() && socket_.state() == QAbstractSocket::ConnectedState) {
    if (socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timer.remainingTime())))) {
      // Takes no more than is still lacking, so whatever lies beyond count stays in the socket and
      // a limited receive buffer can fill up.
      buffer_ += socket_.read(count - buffer_.size());
    }
  }
  return buffer_.size() >= count;
}

void RawWsClient::limitReceiveBuffer(int bytes) {
  // Both buffers need the limit: Qt's own would otherwise go on emptying the kernel's.
  socket_.setReadBufferSize(bytes);
  socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

bool RawWsClient::waitClosed() {
  QDeadlineTimer timer(std::chrono::seconds(10));
  while (socket_.state() == QAbstractSocket::ConnectedState && !timer.hasExpired()) {
    if (socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timer.remainingTime())))) {
      // Kept in buffer_, so frames sent before the close can still be read with readFrame.
      buffer_ += socket_.readAll();
    }
  }
  return socket_.state() != QAbstractSocket::ConnectedState;
}

}  // namespace runner::testing
