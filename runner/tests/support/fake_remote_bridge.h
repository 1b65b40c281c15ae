#pragma once
// A stand-in for the bridge program of a remote session: it listens on the
// Unix-domain socket the desktop program connects to, reads its frames, and
// answers each request by a script the test sets, per request type, in
// order. Without a script a request gets its type's plain reply (PONG, a
// FOCUS_INFO of an empty focused field, RESULT or MEDITECH_RESULT with "ok"
// true). A script can send anything between (READY, DIAG, MEDITECH events,
// replies of other types), announce wrong lengths, hold a reply back until
// the next request on the same connection (a late reply), stay silent or
// close the connection. Every connection is served; each has its number.
// In session mode (setSession) the requests without a script act on a real
// field instead (see remote_session_field.h).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace runner::testing {

struct BridgeAction {
  enum class Kind { Send, RawLength, Hold, Close, Delay };
  Kind kind = Kind::Send;
  std::string body;
  std::uint32_t length = 0;
  std::chrono::milliseconds delay{0};

  // One frame with `body`.
  static BridgeAction send(std::string body);
  // A prefix announcing `length`, then `bytes` as they are.
  static BridgeAction rawLength(std::uint32_t length, std::string bytes = {});
  // `body` written on this connection only when its next request arrives,
  // before that request's own answer.
  static BridgeAction hold(std::string body);
  static BridgeAction close();
  static BridgeAction wait(std::chrono::milliseconds delay);
};

struct ReceivedRequest {
  int connection = 0;
  std::string type;
  std::string body;
};

class FakeRemoteBridge {
 public:
  // `greeting`: frames sent on every new connection (a READY, say).
  explicit FakeRemoteBridge(std::filesystem::path socket_path, std::vector<std::string> greeting = {});
  ~FakeRemoteBridge();
  FakeRemoteBridge(const FakeRemoteBridge&) = delete;
  FakeRemoteBridge& operator=(const FakeRemoteBridge&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The answer to the next request of `type` that no earlier script took.
  // An empty list: silence.
  void script(const std::string& type, std::vector<BridgeAction> actions);

  // The session mode: a request no script takes is first offered to
  // `session` (RemoteSessionField::answer, say), whose reply body is sent;
  // nullopt leaves it the plain reply. It runs on the stand-in's thread,
  // one request at a time, as a bridge carries out one after the other.
  using SessionAnswer = std::function<std::optional<std::string>(std::string_view type, std::string_view body)>;
  void setSession(SessionAnswer session);

  // The requests received, in order; of one type when `type` is given.
  std::vector<ReceivedRequest> requests(std::string_view type = {}) const;
  // Until `count` requests (of `type`, when given) have arrived.
  bool waitForRequests(std::size_t count, std::string_view type = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  int connectionsAccepted() const;
  // Closes every connection, as a bridge that ends would.
  void closeConnections();

  // The plain reply to a request of `type`.
  static std::string defaultReply(std::string_view type);
  // The type a request body names.
  static std::string requestType(std::string_view body);

 private:
  struct Connection {
    int fd = -1;
    int number = 0;
    std::string pending;
    std::vector<std::string> held;
  };

  void run();
  void serve(Connection& connection);
  void writeFrame(int fd, std::string_view body);
  void writeRaw(int fd, std::string_view bytes);

  std::filesystem::path path_;
  std::vector<std::string> greeting_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::deque<std::vector<BridgeAction>>> scripts_;
  SessionAnswer session_;
  std::vector<ReceivedRequest> requests_;
  int accepted_ = 0;
  bool close_requested_ = false;
  bool stopping_ = false;

  std::thread thread_;
};

}  // namespace runner::testing
