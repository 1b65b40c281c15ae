/*
 * Runs a WebSocket server on the loopback address for browser extension tabs and turns the
 * application's method calls into JSON requests and results. One thread accepts connections; each
 * accepted tab gets its own thread for the handshake, the hello and reading frames until the
 * connection ends. A call is registered and given its turn by BeginCall, written by AwaitCall on
 * the caller's thread, and completed by the tab's read thread, which finds it by id. One tab at a
 * time is the driving tab, the default target of calls. Stop shuts the sockets down before
 * joining, so that blocked threads can return.
 */
#include "runner/ehr/meditech/meditech_ws.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "runner/host/tcp_socket_owner.h"

namespace runner::ehr::meditech {

namespace {

constexpr const char* kTag = "MeditechWs";
constexpr const char* kDesktopHello = R"({"type":"hello","desktopVersion":2})";
constexpr const char* kDefaultRequestedHeaders =
    "upgrade,connection,sec-websocket-key,sec-websocket-version,sec-websocket-extensions,sec-websocket-protocol";
// An identity above this size is dropped whole rather than cut, because a cut JSON text would no
// longer parse in ExtensionSummary.
constexpr std::size_t kMaxIdentityBytes = 1024;
constexpr std::size_t kMaxRequestBytes = 8192;
// Fixed by the WebSocket standard. A browser computes the same hash and drops the connection if a
// single character differs.
constexpr const char* kWsGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// How long the intercept push waits for the socket to take its frame.
constexpr int kInterceptWritableMs = 100;

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// from 0x80 up would be as a signed char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Any JSON value printed compactly (QJsonDocument holds only objects and
// arrays, so a scalar is printed inside an array and taken out again).
std::string CompactValue(const QJsonValue& value) {
  if (value.isObject()) return Compact(value.toObject());
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
  // The string abc is printed as ["abc"]; dropping the first and last character leaves "abc" with
  // its quotes and escapes. BeginCall relies on this to quote method names.
  std::string wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
  return wrapped.substr(1, wrapped.size() - 2);
}

// A member added after every other one, as the messages carry it last.
std::string AppendMember(const QJsonObject& object, const std::string& member) {
  // A QJsonObject keeps its keys sorted, so inserting the member would not put it last. With
  // {"armed":true} the closing brace is removed, then a comma, the member and a new brace follow;
  // an empty object gets no comma. The member must already be valid "key":value text whose key is
  // not in the object, since nothing is escaped or checked here.
  std::string text = Compact(object);
  text.pop_back();
  if (!object.isEmpty()) text += ',';
  return text + member + '}';
}

// Tells two failures apart: broken JSON sets malformed, while well-formed JSON that is not an
// object, such as [1], returns nothing with malformed false. HandleTabMessage logs the first and
// drops the second silently.
std::optional<QJsonObject> ParseObject(const std::string& text, bool* malformed = nullptr) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (malformed != nullptr) *malformed = error.error != QJsonParseError::NoError;
  if (document.isNull() || !document.isObject()) return std::nullopt;
  return document.object();
}

// A missing member and one of another type both give the fallback; an empty string is a string and
// is returned as it is.
std::string StringMember(const QJsonObject& object, const char* key, const std::string& fallback) {
  const QJsonValue value = object.value(QLatin1String(key));
  return value.isString() ? value.toString().toStdString() : fallback;
}

// Anything unusable becomes version 0: a missing member, a string, or a number outside the 32-bit
// range. Fractions are cut, so 2.9 gives 2.
std::int32_t VersionOf(const QJsonValue& value) {
  if (!value.isDouble()) return 0;
  const double number = std::trunc(value.toDouble());
  // The test is written as a negated "in range" so that NaN, which fails every comparison, is
  // rejected too. It has to come before the cast, which is undefined for values that do not fit.
  if (!(number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())) {
    return 0;
  }
  return static_cast<std::int32_t>(number);
}

std::string IdentityOf(const QJsonObject& hello) {
  const QJsonValue extension = hello.value(QLatin1String("extension"));
  if (!extension.isObject()) return {};
  std::string identity = Compact(extension.toObject());
  return identity.size() <= kMaxIdentityBytes ? identity : std::string();
}

std::string ExtensionSummary(const std::string& identity) {
  // Empty covers both a hello without an extension object and one whose identity was over the size
  // limit.
  if (identity.empty()) return "build=unreported";
  const std::optional<QJsonObject> object = ParseObject(identity);
  if (!object) return "build=unreadable";
  auto member = [&](const char* key) { return StringMember(*object, key, "?"); };
  return "build=" + member("build") + " browser=" + member("browser") + "/" + member("browserVersion") +
         " install=" + member("installType") + " store=" + member("store");
}

// Passes one known reason on and turns every other text into an empty string, so the focus
// callback sees just these two values.
std::string NormalizeFocusReason(const std::string& reason) { return reason == "user_input" ? reason : std::string(); }

// Only the first element decides: ["F12"] counts as a control, while [], [""] and [null] do not.
// If the result is an object, its first value in key order is the one tested.
bool HasNonEmptyControl(const std::string& result) {
  const QJsonArray elements = MeditechResultElements(result);
  return !elements.isEmpty() && elements.first().isString() && !elements.first().toString().isEmpty();
}

std::string Forbidden() { return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"; }

// The value after the first "name: " anywhere in the request, up to the
// next CR LF; empty when absent or when no CR LF follows.
std::string HeaderValue(const std::string& request, const std::string& name) {
  const std::string wanted = name + ": ";
  const std::size_t start = request.find(wanted);
  if (start == std::string::npos) return {};
  const std::size_t value = start + wanted.size();
  const std::size_t end = request.find("\r\n", value);
  return end == std::string::npos ? std::string() : request.substr(value, end - value);
}

// The answer to a preflight whose Origin passed the check.
std::string PreflightAnswer(const std::string& request, const std::string& origin) {
  std::string requested = HeaderValue(request, "Access-Control-Request-Headers");
  // The browser's own list is echoed when it sent one; this list stands in for it otherwise.
  if (requested.empty()) requested = kDefaultRequestedHeaders;
  return "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: " + origin +
         "\r\nAccess-Control-Allow-Methods: GET, OPTIONS\r\nAccess-Control-Allow-Headers: " + requested +
         "\r\nAccess-Control-Allow-Private-Network: true\r\nAccess-Control-Allow-Local-Network-Access: true"
         "\r\nAccess-Control-Max-Age: 86400\r\nContent-Length: 0\r\n\r\n";
}

// RFC 6455's accept value: Base64 of the SHA-1 of the key and the GUID.
std::string ComputeWsAccept(const std::string& key) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(key + kWsGuid), QCryptographicHash::Sha1);
  return digest.toBase64().toStdString();
}

// A text frame as the server writes it: FIN and text, the shortest length
// form, unmasked.
std::string BuildTextFrame(const std::string& payload) {
  std::string frame;
  // Ten bytes is the longest header: one for flags and opcode, one for the length marker and eight
  // for a 64-bit length.
  frame.reserve(payload.size() + 10);
  frame.push_back(static_cast<char>(0x81));
  const std::uint64_t size = payload.size();
  // Lengths up to 125 fit in the second byte. A payload of 300 bytes (0x012C) is written as 126,
  // 0x01, 0x2C, high byte first; one of 65536 bytes takes 127 and eight bytes.
  if (size <= 125) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    frame.push_back(static_cast<char>(126));
    frame.push_back(static_cast<char>((size >> 8) & 0xFF));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((size >> shift) & 0xFF));
  }
  frame += payload;
  return frame;
}

// Repeats send until every byte has gone; a send that returns 0 or less
// fails (a peer gone raises no SIGPIPE).
bool SendAll(int socket, const std::string& data) {
  // A send may take only part of the data, so the offset moves by what was accepted. Frames are
  // written with the tab's send_mutex held for the whole loop, otherwise pieces of two frames
  // could interleave on the wire.
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The steady clock has no fixed zero but does not jump when the system time is set, so only
// differences between two readings mean anything.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// How a read loop ended, for its last log line.
struct ReadLoopStats {
  enum class Kind { server_stopping = 0, peer_closed = 1, socket_error = 2, close_frame = 3 };
  // The default is the reason that no branch of ReadLoop sets: it remains when the loop ends
  // because the server is stopping.
  Kind kind = Kind::server_stopping;
  // An errno value for socket_error and the peer's close code for close_frame; it stays 0 for the
  // other two kinds.
  std::int32_t code = 0;
  std::uint64_t upSeconds = 0;
  std::uint64_t frames = 0;
  std::uint64_t lastFrameAgoSeconds = 0;
};

std::string ReadLoopEndReason(const ReadLoopStats& stats) {
  switch (stats.kind) {
    case ReadLoopStats::Kind::server_stopping:
      return "server_stopping";
    case ReadLoopStats::Kind::peer_closed:
      return "peer_closed";
    case ReadLoopStats::Kind::socket_error:
      return "socket_error wsa=" + std::to_string(stats.code);
    case ReadLoopStats::Kind::close_frame:
      return "close_frame code=" + std::to_string(stats.code);
  }
  return "?";
}

// One frame as read: its payload unmasked, or why the read failed.
struct ReadFrameResult {
  bool ok = false;
  // When not ok: the peer closed (else a socket error with `error`).
  bool peer_closed = false;
  int error = 0;
  std::string payload;
  bool close = false;
  bool data = false;
};

// Reads exactly `size` bytes; 0 on success, -1 when the peer closed, else
// the error number.
int ReceiveExactly(int socket, char* into, std::size_t size) {
  // The three outcomes share one int because errno values are positive, which leaves -1 free for a
  // closed peer. A peer that closes halfway through the requested bytes also gives -1.
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(socket, into + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return -1;
    if (n < 0) return errno;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

// Reads one frame in wire order: two header bytes, the extended length if any, the mask key if
// any, then the payload. A failure can leave the stream in the middle of a frame, so the caller
// must not read from the socket again afterwards.
ReadFrameResult ReadFrame(int socket, std::size_t max_payload) {
  ReadFrameResult frame;
  auto failed = [&frame](int status) {
    frame.peer_closed = status < 0;
    frame.error = status < 0 ? 0 : status;
    return frame;
  };
  unsigned char head[2];
  if (const int status = ReceiveExactly(socket, reinterpret_cast<char*>(head), 2)) return failed(status);
  const unsigned opcode = head[0] & 0x0F;
  const bool masked = (head[1] & 0x80) != 0;
  // Values up to 125 are the length itself; 126 and 127 say that it follows in 2 or 8 bytes, high
  // byte first. After 126, the bytes 0x01 0x2C build up as 1, then 1 * 256 + 44 = 300.
  std::uint64_t length = head[1] & 0x7F;
  if (length == 126 || length == 127) {
    unsigned char extended[8];
    const std::size_t bytes = length == 126 ? 2 : 8;
    if (const int status = ReceiveExactly(socket, reinterpret_cast<char*>(extended), bytes)) return failed(status);
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | extended[i];
  }
  // The reader would otherwise wait for, and hold, whatever length a tab
  // announces.
  if (length > max_payload) return failed(EMSGSIZE);
  unsigned char key[4] = {0, 0, 0, 0};
  if (masked) {
    if (const int status = ReceiveExactly(socket, reinterpret_cast<char*>(key), 4)) return failed(status);
  }
  frame.payload.resize(static_cast<std::size_t>(length));
  if (length > 0) {
    if (const int status = ReceiveExactly(socket, frame.payload.data(), frame.payload.size())) return failed(status);
  }
  if (masked) {
    // XOR with the repeating four-byte key undoes the client's masking, since applying the same
    // key twice restores the byte. Byte 5, for example, uses key[1].
    for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] = static_cast<char>(frame.payload[i] ^ key[i % 4]);
  }
  frame.ok = true;
  // Opcode 8 is a close; 0 and 1 are continuation and text. A frame of another opcode sets neither
  // flag: the read loop counts it but passes no payload on.
  frame.close = opcode == 8;
  frame.data = opcode == 0 || opcode == 1;
  return frame;
}

}  // namespace


// Gives callers one shape for results that may arrive as an array or an object. An object yields
// its values in key order, so {"b":2,"a":"x"} becomes ["x",2]. Text that is neither, broken JSON
// included, yields an empty array.
QJsonArray MeditechResultElements(const std::string& result_json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(result_json), &error);
  if (document.isArray()) return document.array();
  QJsonArray values;
  if (document.isObject()) {
    for (const QJsonValue& value : document.object()) values.append(value);
  }
  return values;
}

// Walks the head line by line, starting after the first CR LF so that the request line is never
// matched. Names are compared without regard to case and only at the start of a line, so X-Origin
// is not taken for Origin. The first match wins; its leading spaces and tabs are dropped.
std::string MeditechHeaderValue(const std::string& head, const std::string& name) {
  const std::string wanted = Lower(name) + ":";
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    const std::size_t start = line + 2;
    const std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    if (end - start >= wanted.size() && Lower(head.substr(start, wanted.size())) == wanted) {
      std::size_t value = start + wanted.size();
      while (value < end && (head[value] == ' ' || head[value] == '\t')) ++value;
      return head.substr(value, end - value);
    }
    // The CR LF that ends this line is the one before the next, so each line is visited once and
    // the scan stops where no further CR LF follows.
    line = end;
  }
  return {};
}

// Accepts a request only if it names this server by a loopback name with the exact port, and comes
// from a listed origin. With port 9000, LocalHost:9000 passes but localhost alone does not.
// Browsers set Origin themselves, which is what lets it tell the extension from an ordinary web
// page. The origin must match an entry exactly, case included, and a missing one is refused.
bool MeditechRequestAllowed(const std::string& head, int port, const std::vector<std::string>& allowed_origins) {
  const std::string host = Lower(MeditechHeaderValue(head, "Host"));
  const std::string suffix = ":" + std::to_string(port);
  if (host != "127.0.0.1" + suffix && host != "localhost" + suffix) return false;
  const std::string origin = MeditechHeaderValue(head, "Origin");
  return !origin.empty() && std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end();
}


// One accepted connection. Held by `tabs`, by its own thread and, for the
// length of a call, by whoever took it out of `tabs`; its socket handle is
// released only with the last of them, so no frame can reach another
// connection through a reused handle.
struct MeditechWs::Tab {
  // Takes ownership of the descriptor; the destructor closes it.
  Tab(int fd, std::uint64_t number) : id(number), socket(fd) {}
  ~Tab() {
    if (socket >= 0) ::close(socket);
  }
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  const std::uint64_t id;
  const int socket;
  // Serialises every write of a frame; open and closed are tested under it.
  std::mutex send_mutex;
  // Must be joined before the last reference to the tab goes, since destroying a joinable
  // std::thread terminates the process. ReapClosedTabs and Stop do this.
  std::thread read_thread;
  // Set once, after the handshake, and not cleared again; a tab can carry frames while open is
  // true and closed is false.
  std::atomic<bool> open{false};
  std::atomic<bool> closed{false};
  // Stays set for the tab's life. FindFocusedControl then leaves the tab out, while other calls
  // can still go to it.
  std::atomic<bool> no_control_queries{false};
  // Set when the intercept message could not be written at once; the tab's read loop tries again
  // after the next frame it receives.
  std::atomic<bool> intercept_pending{false};
  // Under the server's tabs mutex.
  std::int32_t extension_version = 0;
  std::string extension_identity;

  // The order in which calls to this tab are written: each call takes the
  // next place when it is begun and writes its frame when its place comes.
  std::mutex order_mutex;
  std::condition_variable order_cv;
  std::uint64_t next_place = 0;
  std::uint64_t serving = 0;
  // Places handed back before their turn came, kept until serving reaches them and steps over
  // them.
  std::set<std::uint64_t> given_up;

  // Has no timeout: it returns once every earlier place has been passed. A call that was begun
  // must therefore be awaited or have its handle dropped, or later calls to the same tab keep
  // waiting.
  void WaitForPlace(std::uint64_t place) {
    std::unique_lock lock(order_mutex);
    order_cv.wait(lock, [&] { return serving == place; });
  }
  void PassPlace(std::uint64_t place) {
    {
      std::lock_guard lock(order_mutex);
      // A place passed out of turn is only noted. If serving is 4 and places 5 and 6 were given
      // up, passing 4 moves serving to 5, then 6, then 7, and the call holding 7 may write.
      if (serving != place) {
        given_up.insert(place);
        return;
      }
      ++serving;
      while (given_up.erase(serving) > 0) ++serving;
    }
    // Each waiter waits for a different place, so all are woken and the one whose number matches
    // goes on.
    order_cv.notify_all();
  }
};

// What a waiting call and the result path share.
struct MeditechWs::RpcState {
  std::mutex mutex;
  std::condition_variable cv;
  std::string result;
  // Empty means success; AwaitCall throws any other text as a MeditechCallError.
  std::string error;
  bool done = false;
  // The number of the tab asked, by which FailTabRpcs finds the calls to end when that tab goes.
  std::uint64_t tab = 0;
  // Fixed before the call is registered.
  std::string id;
  std::string method;
};

// The caller's handle of a begun call.
struct MeditechWs::PendingRpc {
  PendingRpc(std::shared_ptr<RpcState> call_state, std::shared_ptr<Tab> call_tab, std::string call_frame,
             std::uint64_t call_place)
      : state(std::move(call_state)), tab(std::move(call_tab)), frame(std::move(call_frame)), place(call_place) {}
  // A handle dropped without being awaited gives its place back here, which keeps the tab's later
  // calls moving.
  ~PendingRpc() {
    if (!written) tab->PassPlace(place);
  }
  PendingRpc(const PendingRpc&) = delete;
  PendingRpc& operator=(const PendingRpc&) = delete;

  const std::shared_ptr<RpcState> state;
  const std::shared_ptr<Tab> tab;
  const std::string frame;
  const std::uint64_t place;
  // Means that the place has been used, not that the send succeeded; AwaitCall sets it in both
  // cases.
  bool written = false;
};

// The server's state: the tabs, the calls in flight, the intercept message.
class MeditechWs::Core {
 public:
  Core(MeditechWs& owner, MeditechWsSettings settings, MeditechWsCallbacks callbacks)
      : owner_(owner), settings_(std::move(settings)), callbacks_(std::move(callbacks)) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  MeditechWs& owner_;
  // Settings and callbacks are const, so all the server's threads read them without a lock.
  const MeditechWsSettings settings_;
  const MeditechWsCallbacks callbacks_;

  std::thread accept_thread;

  // Guards the four members below and each tab's extension fields. It is released before callbacks
  // run and before threads are joined, because both can lead to code that takes it again.
  std::mutex tabs_mutex;
  // Keyed by connection number, so iteration runs from the oldest connection to the newest.
  std::map<std::uint64_t, std::shared_ptr<Tab>> tabs;
  // Zero means no driving tab, which is unambiguous because tab numbers start at 1.
  std::uint64_t driving_tab = 0;
  std::uint64_t next_tab_number = 1;
  // True from the first hello until no unclosed tab is left. onConnectionChanged is tied to
  // changes of this flag, not to single connections.
  bool link_up = false;

  std::mutex pending_mutex;
  std::map<std::string, std::shared_ptr<RpcState>> pending;

  std::mutex intercept_mutex;
  // Empty until a configuration has been set, and then there is nothing to push.
  std::string intercept_config;

  void AcceptLoop() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
      const int error = errno;
      owner_.Log("[%s] socket() failed: %d", kTag, error);
      NotListening(MeditechListenState{false, settings_.port, MeditechPortHolder::none, std::nullopt});
      return;
    }
    // Lets a restarted program bind the port while connections of the previous run are still in
    // TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(settings_.port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(listener);
      // The state first: whoever reads the failure line finds it settled.
      MeditechListenState state{false, settings_.port, MeditechPortHolder::none, std::nullopt};
      if (error == EADDRINUSE) state = PortHolder();
      NotListening(state);
      owner_.Log("[%s] bind/listen failed: %d", kTag, error);
      if (error == EADDRINUSE) LogPortHolder(state);
      return;
    }
    sockaddr_in bound{};
    socklen_t bound_size = sizeof(bound);
    // Asks the kernel for the real port: if the configured port is 0, bind picks a free one, and
    // the configured number would be of no use to a client.
    const int port = ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_size) == 0
                         ? ntohs(bound.sin_port)
                         : settings_.port;
    {
      // A stop that came first finds no listener to close: this one goes.
      std::lock_guard lock(owner_.listen_mutex_);
      // Stop clears running_ before it takes this mutex. So either this test sees the stop, or
      // Stop finds the socket stored below and shuts it down.
      if (!owner_.running_.load()) {
        ::close(listener);
        return;
      }
      owner_.listen_socket_ = listener;
      owner_.listen_state_.listening = true;
      owner_.listen_state_.port = port;
    }
    owner_.port_.store(port);
    owner_.Log("[%s] Listening on ws://127.0.0.1:%d", kTag, port);
    while (owner_.running_.load()) {
      const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) {
        // An interrupted call, or a client that left before it was accepted, does not end the
        // server. Stop's shutdown of the listener makes accept4 fail with another error, which
        // ends the loop.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      Accept(socket);
    }
  }

  void NotListening(const MeditechListenState& state) {
    std::lock_guard lock(owner_.listen_mutex_);
    owner_.listen_state_ = state;
  }

  // The port is taken: by whom, for the log and the system check. The
  // extension reaches that program instead.
  MeditechListenState PortHolder() {
    const std::vector<uid_t> owners = TcpPortOwners(settings_.port);
    const uid_t self = ::geteuid();
    // With several owners, the first that is not this user is reported. If there is none, or the
    // list is empty, the answer stays "another program" without a uid.
    const auto other = std::find_if(owners.begin(), owners.end(), [self](uid_t owner) { return owner != self; });
    MeditechListenState state;
    state.port = settings_.port;
    state.holder = MeditechPortHolder::anotherProgram;
    if (other != owners.end()) {
      state.holder = MeditechPortHolder::anotherUser;
      state.holder_uid = *other;
    }
    return state;
  }

  void LogPortHolder(const MeditechListenState& state) {
    if (state.holder_uid) {
      owner_.Log("[%s] Port %d is held by another program, of another user (uid %u): the extension would reach it, "
                 "not this app",
                 kTag, state.port, static_cast<unsigned>(*state.holder_uid));
    } else {
      owner_.Log("[%s] Port %d is held by another program: the extension would reach it, not this app", kTag,
                 state.port);
    }
  }

  // Whose socket connected: only this user's programs may be a tab. A
  // connection whose owner cannot be learned (it already closed) goes too.
  bool FromThisUser(int socket) {
    sockaddr_in peer{};
    sockaddr_in local{};
    socklen_t peer_size = sizeof(peer);
    socklen_t local_size = sizeof(local);
    // Stays empty if either address lookup fails, and an empty owner is refused like a foreign
    // one.
    std::optional<uid_t> owner;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_size) == 0) {
      owner = TcpSocketOwner(TcpEndpoint{ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)},
                             TcpEndpoint{ntohl(local.sin_addr.s_addr), ntohs(local.sin_port)});
    }
    if (owner && *owner == ::geteuid()) return true;
    if (owner) {
      owner_.Log("[%s] Refusing a connection of uid %u: another user's", kTag, static_cast<unsigned>(*owner));
    } else {
      owner_.Log("[%s] Refusing a connection whose owner is unknown", kTag);
    }
    return false;
  }

  void Accept(int socket) {
    // Before it counts: another user's connections never take a tab's place.
    if (!FromThisUser(socket)) {
      ::close(socket);
      return;
    }
    // Joins the threads of tabs that have ended, so that they do not pile up. It takes tabs_mutex
    // itself, so it has to run before the lock below.
    ReapClosedTabs();
    std::shared_ptr<Tab> tab;
    std::size_t live = 0;
    {
      std::lock_guard lock(tabs_mutex);
      // A stop that has already taken the tabs would never wait for this one.
      if (!owner_.running_.load()) {
        ::close(socket);
        return;
      }
      // From here the Tab owns the socket, so the failure path below closes it simply by dropping
      // the reference.
      tab = std::make_shared<Tab>(socket, next_tab_number++);
      try {
        // Started with tabs_mutex held: the new thread cannot get through HandleHello or
        // OnTabGone, which take the same mutex, before read_thread is assigned and the tab is in
        // the map.
        tab->read_thread = std::thread([this, tab] { ServeTab(tab); });
      } catch (const std::system_error&) {
        owner_.Log("[%s] No thread for tab #%llu: closed", kTag, static_cast<unsigned long long>(tab->id));
        return;
      }
      tabs.emplace(tab->id, tab);
      for (const auto& [number, each] : tabs) {
        if (!each->closed.load()) ++live;
      }
    }
    owner_.Log("[%s] Extension connected (tab #%llu, %zu live)", kTag, static_cast<unsigned long long>(tab->id), live);
  }

  // Closed tabs stay in `tabs` until the next connection or the stop.
  void ReapClosedTabs() {
    // A tab is marked closed while its thread still has calls to fail and callbacks to run, and
    // these may need tabs_mutex. The tabs are therefore moved out under the lock and joined after
    // it.
    std::vector<std::shared_ptr<Tab>> reaped;
    {
      std::lock_guard lock(tabs_mutex);
      for (auto it = tabs.begin(); it != tabs.end();) {
        if (it->second->closed.load()) {
          reaped.push_back(std::move(it->second));
          it = tabs.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const auto& tab : reaped) {
      if (tab->read_thread.joinable()) tab->read_thread.join();
    }
  }

  // The whole life of a tab's thread. The handshake runs here rather than on the accept thread, so
  // a client that is slow to send its request does not hold up others.
  void ServeTab(const std::shared_ptr<Tab>& tab) {
    const auto number = static_cast<unsigned long long>(tab->id);
    if (!WsHandshake(*tab)) {
      owner_.Log("[%s] WS handshake failed for tab #%llu", kTag, number);
    } else {
      {
        std::lock_guard lock(tab->send_mutex);
        tab->open.store(true);
      }
      owner_.connected_.store(true);
      SendText(*tab, kDesktopHello);
      owner_.Log("[%s] Sent desktop hello to tab #%llu", kTag, number);
      // Gives a tab that connects after the configuration was set the current message.
      PushInterceptToTab(tab);
      ReadLoop(tab);
    }
    // Also reached when the handshake returned false, so that such a connection is marked closed
    // and can be reaped.
    OnTabGone(tab);
  }

  // Returns true only once the 101 answer has gone out and the stream carries frames. A preflight
  // returns false even when it was answered well: its connection ends, and the browser opens a new
  // one for the upgrade.
  bool WsHandshake(Tab& tab) {
    std::string request;
    // One byte per receive: no byte of the first frame is taken.
    while (request.size() < kMaxRequestBytes &&
           !(request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0)) {
      char byte = 0;
      ssize_t n = 0;
      do {
        n = ::recv(tab.socket, &byte, 1, 0);
      } while (n < 0 && errno == EINTR);
      if (n != 1) {
        owner_.Log("[%s] handshake: recv failed after %zu bytes", kTag, request.size());
        return false;
      }
      request.push_back(byte);
    }
    const bool preflight = request.size() >= 8 && request.compare(0, 8, "OPTIONS ") == 0;
    // Comes before both branches below, so a preflight from an unlisted origin gets no permission
    // headers.
    if (!MeditechRequestAllowed(request, owner_.port(), settings_.allowed_origins)) {
      SendAll(tab.socket, Forbidden());
      owner_.Log("[%s] handshake: %s refused (origin or host not allowed, %zu-byte origin)", kTag,
                 preflight ? "preflight" : "upgrade", MeditechHeaderValue(request, "Origin").size());
      return false;
    }
    if (preflight) {
      const bool sent = SendAll(tab.socket, PreflightAnswer(request, MeditechHeaderValue(request, "Origin")));
      owner_.Log("[%s] handshake: LNA preflight %s", kTag, sent ? "answered (browser will retry WS)" : "send failed");
      return false;
    }
    const std::string key_header = "Sec-WebSocket-Key: ";
    const std::size_t key_at = request.size() > 18 ? request.find(key_header) : std::string::npos;
    if (key_at == std::string::npos) {
      owner_.Log("[%s] handshake: missing Sec-WebSocket-Key (%zu-byte req starts %.16s)", kTag, request.size(),
                 request.c_str());
      return false;
    }
    const std::size_t key_start = key_at + key_header.size();
    const std::size_t key_end = request.find("\r\n", key_start);
    if (key_end == std::string::npos) {
      owner_.Log("[%s] handshake: malformed Sec-WebSocket-Key line", kTag);
      return false;
    }
    // The key goes into the hash as the text the client sent, not Base64-decoded; surrounding
    // bytes would change the result, hence the exact cut at CR LF.
    const std::string accept = ComputeWsAccept(request.substr(key_start, key_end - key_start));
    if (accept.empty()) {
      owner_.Log("[%s] handshake: ComputeWsAccept failed", kTag);
      return false;
    }
    if (!SendAll(tab.socket, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " +
                                 accept + "\r\n\r\n")) {
      owner_.Log("[%s] handshake: SendAll(101) failed", kTag);
      return false;
    }
    return true;
  }

  void ReadLoop(const std::shared_ptr<Tab>& tab) {
    const auto number = static_cast<unsigned long long>(tab->id);
    owner_.Log("[%s] Read loop started for tab #%llu", kTag, number);
    const std::uint64_t start = NowMs();
    std::uint64_t last_frame = start;
    ReadLoopStats stats;
    while (owner_.running_.load()) {
      ReadFrameResult frame = ReadFrame(tab->socket, settings_.max_message_bytes);
      if (!frame.ok) {
        // Stop shuts the socket down to wake the read, which then looks like a closed peer. This
        // test keeps the logged reason at server_stopping.
        if (!owner_.running_.load()) break;
        stats.kind = frame.peer_closed ? ReadLoopStats::Kind::peer_closed : ReadLoopStats::Kind::socket_error;
        stats.code = frame.error;
        break;
      }
      last_frame = NowMs();
      ++stats.frames;
      if (frame.close) {
        stats.kind = ReadLoopStats::Kind::close_frame;
        // A close frame may start with a two-byte code, high byte first: 0x03 0xE8 is 3 * 256 +
        // 232 = 1000. Code 1005 is the standard's number for "no code given".
        stats.code = frame.payload.size() >= 2 ? (static_cast<unsigned char>(frame.payload[0]) << 8) |
                                                     static_cast<unsigned char>(frame.payload[1])
                                               : 1005;
        break;
      }
      // An incoming frame is the occasion for retrying a deferred intercept message.
      if (tab->intercept_pending.load()) PushInterceptToTab(tab);
      if (frame.data && !frame.payload.empty()) HandleTabMessage(tab, frame.payload);
    }
    const std::uint64_t end = NowMs();
    stats.upSeconds = (end - start) / 1000;
    stats.lastFrameAgoSeconds = (end - last_frame) / 1000;
    const std::string reason = ReadLoopEndReason(stats);
    owner_.Log("[%s] Read loop ended for tab #%llu: %s, up %llus, %llu frames, last frame %llus ago", kTag, number,
               reason.c_str(), static_cast<unsigned long long>(stats.upSeconds),
               static_cast<unsigned long long>(stats.frames),
               static_cast<unsigned long long>(stats.lastFrameAgoSeconds));
  }

  // The whole frame, or nothing to a tab not open or already closed.
  static bool SendText(Tab& tab, const std::string& text) {
    // Built before the lock is taken, to keep the time other senders wait short.
    const std::string frame = BuildTextFrame(text);
    std::lock_guard lock(tab.send_mutex);
    if (!tab.open.load() || tab.closed.load()) return false;
    return SendAll(tab.socket, frame);
  }

  // Sends the intercept message now, or defers it to the tab's next frame
  // when its send lock is taken or its socket does not take it in time.
  void PushInterceptToTab(const std::shared_ptr<Tab>& tab) {
    if (!tab->open.load() || tab->closed.load()) return;
    const auto number = static_cast<unsigned long long>(tab->id);
    // Does not wait for the lock, because a sender stuck on a full socket could hold it for long,
    // and this may be running on the tab's read thread or in a loop over all tabs.
    std::unique_lock lock(tab->send_mutex, std::try_to_lock);
    std::string config;
    {
      std::lock_guard intercept_lock(intercept_mutex);
      // Copied after the send lock was tried, so of two pushes to one tab the later write cannot
      // carry the older configuration. The copy also frees intercept_mutex before the poll and the
      // send.
      config = intercept_config;
    }
    if (config.empty()) return;
    bool writable = false;
    if (lock.owns_lock()) {
      pollfd wait{tab->socket, POLLOUT, 0};
      int ready = 0;
      do {
        ready = ::poll(&wait, 1, kInterceptWritableMs);
      } while (ready < 0 && errno == EINTR);
      writable = ready > 0 && (wait.revents & POLLOUT) != 0;
    }
    if (!writable) {
      tab->intercept_pending.store(true);
      owner_.Log("[%s] fieldNavigationIntercept deferred for tab #%llu: socket busy", kTag, number);
      return;
    }
    // Cleared before the send: a push that finds the lock taken while this send runs sets the flag
    // again, and clearing it afterwards would lose that request.
    tab->intercept_pending.store(false);
    if (!SendAll(tab->socket, BuildTextFrame(config))) {
      owner_.Log("[%s] fieldNavigationIntercept send failed for tab #%llu", kTag, number);
    }
  }

  void OnTabGone(const std::shared_ptr<Tab>& tab) {
    bool was_driving = false;
    bool link_was_up = false;
    std::uint64_t successor = 0;
    {
      std::lock_guard lock(tabs_mutex);
      // Set before the pending calls are failed below. A call registered after that sweep finds
      // the tab closed in SendText and ends as send_failed instead of waiting for its timeout.
      tab->closed.store(true);
      ::shutdown(tab->socket, SHUT_RDWR);
      was_driving = driving_tab == tab->id;
      // Any tab not closed, one still in its handshake included.
      for (const auto& [number, other] : tabs) {
        if (number != tab->id && !other->closed.load()) {
          successor = number;
          break;
        }
      }
      // The oldest tab still alive takes over, or 0 if there is none.
      if (was_driving) driving_tab = successor;
      link_was_up = link_up;
      if (successor == 0) link_up = false;
    }
    FailTabRpcs(tab->id, owner_.running_.load() ? "disconnected" : "stopped");
    if (successor == 0) owner_.connected_.store(false);
    if (!owner_.running_.load()) return;
    // A loss is reported only if a hello had announced the link, so a lone refused handshake or
    // preflight causes no callback.
    if (successor == 0 && link_was_up) {
      if (callbacks_.onConnectionChanged) callbacks_.onConnectionChanged(false, 0, {});
    } else if (successor != 0 && was_driving) {
      owner_.Log("[%s] Driven tab #%llu went away; releasing focus", kTag, static_cast<unsigned long long>(tab->id));
      if (callbacks_.onFocusChanged) callbacks_.onFocusChanged(false, {}, {});
    }
  }

  void FailTabRpcs(std::uint64_t tab, const std::string& error) {
    std::vector<std::shared_ptr<RpcState>> failed;
    {
      std::lock_guard lock(pending_mutex);
      for (auto it = pending.begin(); it != pending.end();) {
        if (it->second->tab == tab) {
          failed.push_back(it->second);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Completed after pending_mutex is released. AwaitCall holds a call's own mutex while it takes
    // pending_mutex, so completing inside the lock would take the two in the opposite order and
    // could deadlock.
    for (const auto& rpc : failed) Complete(*rpc, {}, error);
  }

  // The first completion holds.
  static void Complete(RpcState& rpc, std::string result, std::string error) {
    {
      std::lock_guard lock(rpc.mutex);
      // A result can race with a disconnect, a failed send or a stop. Whichever comes first is
      // kept, so a waiter never sees a mix of them.
      if (rpc.done) return;
      rpc.result = std::move(result);
      rpc.error = std::move(error);
      rpc.done = true;
    }
    rpc.cv.notify_all();
  }

  bool IsDriving(std::uint64_t tab) {
    std::lock_guard lock(tabs_mutex);
    return driving_tab == tab;
  }

  // Runs on the tab's read thread, and so do the callbacks it invokes. While a callback runs,
  // nothing more is read from this tab; a callback that called the same tab and waited would get
  // no answer before its timeout.
  void HandleTabMessage(const std::shared_ptr<Tab>& tab, const std::string& text) {
    const auto number = static_cast<unsigned long long>(tab->id);
    bool malformed = false;
    const std::optional<QJsonObject> parsed = ParseObject(text, &malformed);
    if (malformed) {
      owner_.Log("[%s] Malformed JSON (%zu bytes) from tab #%llu", kTag, text.size(), number);
      return;
    }
    if (!parsed) return;
    const QJsonObject& message = *parsed;
    if (message.value(QLatin1String("type")) == QLatin1String("hello")) {
      HandleHello(tab, message);
      return;
    }
    const QJsonValue event = message.value(QLatin1String("event"));
    if (event == QLatin1String("diag")) {
      const std::string kind = StringMember(message, "kind", "?");
      owner_.Log("[%s] tab #%llu diag %.40s", kTag, number, kind.c_str());
      const bool driving = IsDriving(tab->id);
      if (callbacks_.onDiag) {
        callbacks_.onDiag(AppendMember(message, std::string("\"fromDrivingTab\":") + (driving ? "true" : "false")));
      }
      return;
    }
    if (event == QLatin1String("focusChanged")) {
      HandleFocus(tab, message);
      return;
    }
    if (event == QLatin1String("fieldNavigation")) {
      const std::string direction = StringMember(message, "direction", "next");
      if (IsDriving(tab->id)) {
        if (callbacks_.onFieldNavigation) callbacks_.onFieldNavigation(direction);
      } else {
        owner_.Log("[%s] Dropping fieldNavigation (%.20s) from tab #%llu: not the driving tab", kTag,
                   direction.c_str(), number);
      }
      return;
    }
    if (event == QLatin1String("speechApiUnavailable")) {
      const std::string reason = StringMember(message, "reason", "unspecified");
      // This one reason bars the tab from later control searches; with any other reason it stays a
      // candidate.
      const bool permanent = reason == "model_owned_by_page";
      if (permanent) tab->no_control_queries.store(true);
      owner_.Log("[%s] Tab #%llu cannot use MSpeech (%.40s)%s", kTag, number, reason.c_str(),
                 permanent ? "; it will not be asked for a control again" : "");
      if (callbacks_.onSpeechApiUnavailable) callbacks_.onSpeechApiUnavailable(reason, permanent);
      return;
    }
    const QJsonValue id = message.value(QLatin1String("id"));
    // A message that is neither a hello nor a known event counts as an answer if it has a string
    // id, and is ignored otherwise.
    if (id.isString()) HandleResult(id.toString().toStdString(), message);
  }

  void HandleHello(const std::shared_ptr<Tab>& tab, const QJsonObject& message) {
    const std::int32_t version = VersionOf(message.value(QLatin1String("extensionVersion")));
    const std::string identity = IdentityOf(message);
    bool link_was_up = false;
    {
      std::lock_guard lock(tabs_mutex);
      tab->extension_version = version;
      tab->extension_identity = identity;
      // The first tab to say hello becomes the driving tab; one that joins later does not take the
      // role by its hello.
      if (driving_tab == 0) driving_tab = tab->id;
      link_was_up = link_up;
      link_up = true;
    }
    const std::string summary = ExtensionSummary(identity);
    owner_.Log("[%s] Extension hello v%d %.300s (tab #%llu%s)", kTag, version, summary.c_str(),
               static_cast<unsigned long long>(tab->id), link_was_up ? ", joining existing link" : "");
    // Only the hello that brings the link up is announced, with that tab's version and identity.
    if (!link_was_up && callbacks_.onConnectionChanged) callbacks_.onConnectionChanged(true, version, identity);
  }

  void HandleFocus(const std::shared_ptr<Tab>& tab, const QJsonObject& message) {
    // Only the JSON value true counts as focused; a missing member or the string "true" means
    // unfocused.
    const bool focused = message.value(QLatin1String("focused")) == QJsonValue(true);
    const std::string control = StringMember(message, "controlId", "");
    const std::string reason = NormalizeFocusReason(StringMember(message, "reason", ""));
    bool changed = false;
    bool pass_on = false;
    {
      std::lock_guard lock(tabs_mutex);
      // Focus on a named control moves the driving role to this tab. Without a control id the role
      // stays where it is.
      if (focused && !control.empty()) {
        changed = driving_tab != tab->id;
        driving_tab = tab->id;
      }
      // Tested after the possible switch. If tab 2 gains focus and tab 1 then reports its loss,
      // the report of tab 1 is dropped and does not release the focus in tab 2.
      pass_on = driving_tab == tab->id;
    }
    if (changed) owner_.Log("[%s] Dareduziv follows tab #%llu", kTag, static_cast<unsigned long long>(tab->id));
    if (pass_on && callbacks_.onFocusChanged) callbacks_.onFocusChanged(focused, control, reason);
  }

  void HandleResult(const std::string& id, const QJsonObject& message) {
    std::shared_ptr<RpcState> rpc;
    {
      std::lock_guard lock(pending_mutex);
      auto found = pending.find(id);
      // No entry means the call has timed out, failed or been answered already; the late answer is
      // ignored.
      if (found == pending.end()) return;
      rpc = found->second;
    }
    const QJsonValue error = message.value(QLatin1String("error"));
    if (error.isString()) {
      Complete(*rpc, {}, error.toString().toStdString());
      return;
    }
    const QJsonValue result = message.value(QLatin1String("result"));
    // A missing result becomes an empty array, while an explicit null is kept and returned as
    // null.
    Complete(*rpc, result.isUndefined() ? std::string("[]") : CompactValue(result), {});
  }


  // Every tab not closed; one still in its handshake is skipped by the push
  // and gets the message after its hello.
  void PushInterceptToAll() {
    // Collected under the lock and pushed after it, since each push may wait up to
    // kInterceptWritableMs for its socket.
    std::vector<std::shared_ptr<Tab>> live;
    {
      std::lock_guard lock(tabs_mutex);
      for (const auto& [number, tab] : tabs) {
        if (!tab->closed.load()) live.push_back(tab);
      }
    }
    for (const auto& tab : live) PushInterceptToTab(tab);
    owner_.Log("[%s] fieldNavigationIntercept pushed to %zu tab(s)", kTag, live.size());
  }
};

MeditechWs::MeditechWs(LogSink log) : log_(std::move(log)) {}

MeditechWs::~MeditechWs() { Stop(); }

void MeditechWs::Log(const char* format, ...) {
  if (!log_) return;
  // Longer lines are cut to 1023 characters by vsnprintf. The sink is called from the accept
  // thread, the tab threads and callers' threads, so it must cope with concurrent calls.
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  log_(line);
}

void MeditechWs::Start(MeditechWsSettings settings, MeditechWsCallbacks callbacks) {
  // The core is kept after Stop, so an object serves for one Start; a later call has no effect.
  if (core_) return;
  core_ = std::make_unique<Core>(*this, std::move(settings), std::move(callbacks));
  // Set before the thread starts, because AcceptLoop closes its listener and returns if it finds
  // this false.
  running_.store(true);
  try {
    core_->accept_thread = std::thread([core = core_.get()] { core->AcceptLoop(); });
  } catch (const std::system_error&) {
    Log("[%s] No accept thread: not listening", kTag);
  }
}

// Must not be called from a callback: those run on tab threads, which this method joins.
void MeditechWs::Stop() {
  // The exchange lets one caller through. A second call, the destructor's included, returns at
  // once.
  if (!running_.exchange(false)) return;
  {
    // Ends the accept; the handle goes once the accept thread has.
    std::lock_guard lock(listen_mutex_);
    if (listen_socket_ >= 0) ::shutdown(listen_socket_, SHUT_RDWR);
  }
  port_.store(0);
  auto take_tabs = [this] {
    std::vector<std::shared_ptr<Tab>> taken;
    // Taken after running_ was cleared, so a connection being accepted is either in the map by now
    // or is refused by Accept's own test under this mutex.
    std::lock_guard lock(core_->tabs_mutex);
    for (auto& [number, tab] : core_->tabs) {
      ::shutdown(tab->socket, SHUT_RDWR);
      taken.push_back(std::move(tab));
    }
    core_->tabs.clear();
    core_->driving_tab = 0;
    core_->link_up = false;
    return taken;
  };
  std::vector<std::shared_ptr<Tab>> removed = take_tabs();
  std::vector<std::shared_ptr<RpcState>> stopped;
  {
    // BeginCall tests running_ under this same mutex, so no call can be registered once this sweep
    // is done.
    std::lock_guard lock(core_->pending_mutex);
    for (auto& [id, rpc] : core_->pending) stopped.push_back(rpc);
    core_->pending.clear();
  }
  for (const auto& rpc : stopped) Core::Complete(*rpc, {}, "stopped");
  // Joined before the listener is closed, so its descriptor number cannot be reused while accept4
  // may still be using it.
  if (core_->accept_thread.joinable()) core_->accept_thread.join();
  {
    std::lock_guard lock(listen_mutex_);
    if (listen_socket_ >= 0) ::close(listen_socket_);
    listen_socket_ = -1;
  }
  for (const auto& tab : removed) {
    if (tab->read_thread.joinable()) tab->read_thread.join();
  }
  // Comes after the joins because a tab thread just finishing its handshake could still set the
  // flag to true.
  connected_.store(false);
}

// Prepares a call without writing it: it registers the shared state, takes a place in the tab's
// order and returns the handle. AwaitCall does the writing.
std::shared_ptr<MeditechWs::PendingRpc> MeditechWs::BeginCall(const std::shared_ptr<Tab>& tab,
                                                             const std::string& method,
                                                             const std::string& args_json) {
  auto rpc = std::make_shared<RpcState>();
  rpc->id = std::to_string(next_rpc_id_.fetch_add(1));
  rpc->method = method;
  rpc->tab = tab->id;
  QJsonParseError error{};
  const QJsonDocument args = QJsonDocument::fromJson(QByteArray::fromStdString(args_json), &error);
  // Arguments that do not parse are replaced by an empty array. A frame looks like
  // {"id":"7","method":"getText","args":["a"]}.
  const std::string args_text =
      args.isNull() ? std::string("[]") : args.toJson(QJsonDocument::Compact).toStdString();
  std::string frame = "{\"id\":\"" + rpc->id +
                      "\",\"method\":" + CompactValue(QJsonValue(QString::fromStdString(method))) +
                      ",\"args\":" + args_text + "}";
  {
    // Registered before anything is sent, so even an immediate answer finds its entry.
    std::lock_guard lock(core_->pending_mutex);
    if (!running_.load()) throw MeditechCallError("stopped");
    core_->pending.emplace(rpc->id, rpc);
  }
  std::uint64_t place = 0;
  {
    // Taken after the throw above, because a place that no handle passes on would block the tab's
    // later calls for good.
    std::lock_guard lock(tab->order_mutex);
    place = tab->next_place++;
  }
  return std::make_shared<PendingRpc>(std::move(rpc), tab, std::move(frame), place);
}

std::string MeditechWs::AwaitCall(const std::shared_ptr<PendingRpc>& call, std::chrono::milliseconds timeout) {
  RpcState& rpc = *call->state;
  if (!call->written) {
    // The wait for earlier calls and the send itself are not part of the timeout, which starts
    // with the wait for the result below.
    call->tab->WaitForPlace(call->place);
    const bool sent = Core::SendText(*call->tab, call->frame);
    // Set before the place is passed, so the handle's destructor does not pass it a second time.
    call->written = true;
    call->tab->PassPlace(call->place);
    if (!sent) {
      {
        std::lock_guard lock(core_->pending_mutex);
        core_->pending.erase(rpc.id);
      }
      // Marks the call done, so the wait below returns at once. If the tab's end has already
      // completed it with "disconnected", that error stays.
      Core::Complete(rpc, {}, "send_failed");
    }
  }
  std::unique_lock lock(rpc.mutex);
  const bool done = rpc.cv.wait_for(lock, timeout, [&] { return rpc.done; });
  {
    std::lock_guard pending_lock(core_->pending_mutex);
    // Removed on success and timeout alike; after a timeout this is what makes a late answer
    // unknown to HandleResult.
    core_->pending.erase(rpc.id);
  }
  if (!done) throw MeditechCallError("rpc_timeout:" + rpc.method);
  if (!rpc.error.empty()) throw MeditechCallError(rpc.error);
  return rpc.result;
}

std::string MeditechWs::CallTab(const std::shared_ptr<Tab>& tab, const std::string& method,
                                const std::string& args_json, std::chrono::milliseconds timeout) {
  return AwaitCall(BeginCall(tab, method, args_json), timeout);
}

std::shared_ptr<MeditechWs::Tab> MeditechWs::DrivingTab() {
  if (!connected_.load() || !core_) throw MeditechCallError("not_connected");
  std::shared_ptr<Tab> tab;
  {
    std::lock_guard lock(core_->tabs_mutex);
    auto found = core_->tabs.find(core_->driving_tab);
    // Closed tabs remain in the map until they are reaped, so being found is not enough. Before
    // the first hello driving_tab is 0, which matches no entry, and the call is refused as not
    // connected.
    if (found != core_->tabs.end() && !found->second->closed.load()) tab = found->second;
  }
  if (!tab) throw MeditechCallError("not_connected");
  return tab;
}

std::string MeditechWs::CallDrivingTab(const std::string& method, const std::string& args_json,
                                       std::chrono::milliseconds timeout) {
  return CallTab(DrivingTab(), method, args_json, timeout);
}

// Fixes the call's position among the tab's calls now, while the writing and waiting can come
// later through AwaitCall.
std::shared_ptr<MeditechWs::PendingRpc> MeditechWs::BeginDrivingTabCall(const std::string& method,
                                                                       const std::string& args_json) {
  return BeginCall(DrivingTab(), method, args_json);
}

MeditechListenState MeditechWs::ListenState() const {
  std::lock_guard lock(listen_mutex_);
  MeditechListenState state = listen_state_;
  // Stop sets the port to 0 but leaves listen_state_ as it was, so this test is what makes a
  // stopped server report that it is not listening.
  if (state.listening && port_.load() == 0) state.listening = false;
  return state;
}

std::string MeditechWs::FindFocusedControl(const std::string& method, const std::string& args_json,
                                           std::chrono::milliseconds per_tab_timeout) {
  if (!connected_.load() || !core_) throw MeditechCallError("not_connected");
  std::vector<std::uint64_t> candidates;
  {
    std::lock_guard lock(core_->tabs_mutex);
    auto usable = [](const Tab& tab) { return !tab.closed.load() && !tab.no_control_queries.load(); };
    auto driving = core_->tabs.find(core_->driving_tab);
    // The driving tab is asked first as the likeliest to hold the focus; the rest follow in order
    // of connection.
    if (driving != core_->tabs.end() && usable(*driving->second)) candidates.push_back(driving->first);
    for (const auto& [number, tab] : core_->tabs) {
      if (number != core_->driving_tab && usable(*tab)) candidates.push_back(number);
    }
  }
  for (const std::uint64_t number : candidates) {
    std::shared_ptr<Tab> tab;
    {
      // Looked up again because a tab may have closed while earlier ones were being asked.
      std::lock_guard lock(core_->tabs_mutex);
      auto found = core_->tabs.find(number);
      if (found != core_->tabs.end() && !found->second->closed.load()) tab = found->second;
    }
    if (!tab) continue;
    std::string result;
    try {
      result = CallTab(tab, method, args_json, per_tab_timeout);
    } catch (const MeditechCallError&) {
      // A timeout or error of one tab does not end the search.
      continue;
    }
    if (!HasNonEmptyControl(result)) continue;
    bool changed = false;
    {
      std::lock_guard lock(core_->tabs_mutex);
      changed = core_->driving_tab != number;
      core_->driving_tab = number;
    }
    if (changed) {
      Log("[%s] Dareduziv follows tab #%llu (answered %s)", kTag, static_cast<unsigned long long>(number),
          method.c_str());
    }
    return result;
  }
  // An empty string means that no tab had a focused control; a found result is never empty.
  return {};
}

void MeditechWs::SetFieldNavigationIntercept(const std::string& config_json) {
  const std::optional<QJsonObject> config = ParseObject(config_json);
  // The type member is added below, so a configuration that brings its own would end up with the
  // key twice.
  if (!config || !config->contains(QLatin1String("armed")) || config->contains(QLatin1String("type"))) {
    Log("[%s] Ignoring malformed fieldNavigationIntercept config", kTag);
    return;
  }
  if (!core_) return;
  {
    std::lock_guard lock(core_->intercept_mutex);
    // Stored as well as pushed, so that tabs connecting later and deferred pushes send the newest
    // configuration.
    core_->intercept_config = AppendMember(*config, "\"type\":\"fieldNavigationIntercept\"");
  }
  // Runs after intercept_mutex is released, because each push locks it to copy the message.
  core_->PushInterceptToAll();
}

}  // namespace runner::ehr::meditech
