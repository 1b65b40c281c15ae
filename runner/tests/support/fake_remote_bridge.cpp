/*
 * A scripted server on a Unix-domain socket, run by a single thread of its own. run polls the
 * listening socket, the connections and a wake pipe; serve cuts the frames out of the bytes
 * received, logs each request and plays its reply. A frame is a 4-byte little-endian length and
 * then the body, in both directions. The test's thread shares the scripts, the request log and the
 * flags with it under mutex_, and changed_ announces their changes. The connections belong to run
 * alone, so other threads set a flag and write to the pipe to have them closed.
 */
#include "runner/tests/support/fake_remote_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace runner::testing {

BridgeAction BridgeAction::send(std::string body) {
  BridgeAction action;
  action.kind = Kind::Send;
  action.body = std::move(body);
  return action;
}

// The length is not checked against the bytes: rawLength(10, "abc") leaves the reader waiting for
// seven more.
BridgeAction BridgeAction::rawLength(std::uint32_t length, std::string bytes) {
  BridgeAction action;
  action.kind = Kind::RawLength;
  action.length = length;
  action.body = std::move(bytes);
  return action;
}

BridgeAction BridgeAction::hold(std::string body) {
  BridgeAction action;
  action.kind = Kind::Hold;
  action.body = std::move(body);
  return action;
}

BridgeAction BridgeAction::close() {
  BridgeAction action;
  action.kind = Kind::Close;
  return action;
}

BridgeAction BridgeAction::wait(std::chrono::milliseconds delay) {
  BridgeAction action;
  action.kind = Kind::Delay;
  action.delay = delay;
  return action;
}

FakeRemoteBridge::FakeRemoteBridge(std::filesystem::path socket_path, std::vector<std::string> greeting)
    : path_(std::move(socket_path)), greeting_(std::move(greeting)) {
  // bind fails on a path that exists, so a socket file left behind has to go first.
  std::filesystem::remove(path_);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path_.string();
  // The path must be shorter than sun_path, so that the zeroed structure still supplies the ending
  // zero byte.
  if (listen_fd_ < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("no bridge socket");
  std::memcpy(address.sun_path, text.data(), text.size());
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("bridge socket: ") + std::strerror(errno));
  }
  // Started last, when the socket already listens and the pipe exists. A client can connect as
  // soon as the constructor returns.
  thread_ = std::thread([this] { run(); });
}

FakeRemoteBridge::~FakeRemoteBridge() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The thread can be waiting in two places: the notification ends a scripted delay, the byte in
  // the pipe ends poll. The descriptors are closed only after the join, as run uses them until
  // then.
  changed_.notify_all();
  const char byte = 's';
  [[maybe_unused]] const ssize_t woke = ::write(wake_[1], &byte, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  std::filesystem::remove(path_);
}

// Scripts of one type queue up: after two for PING, the first PING takes the first, the second the
// second, and the third gets the unscripted answer.
void FakeRemoteBridge::script(const std::string& type, std::vector<BridgeAction> actions) {
  std::lock_guard lock(mutex_);
  scripts_[type].push_back(std::move(actions));
}

void FakeRemoteBridge::setSession(SessionAnswer session) {
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
}

std::vector<ReceivedRequest> FakeRemoteBridge::requests(std::string_view type) const {
  std::lock_guard lock(mutex_);
  std::vector<ReceivedRequest> found;
  for (const ReceivedRequest& request : requests_) {
    if (type.empty() || request.type == type) found.push_back(request);
  }
  return found;
}

bool FakeRemoteBridge::waitForRequests(std::size_t count, std::string_view type,
                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const ReceivedRequest& request : requests_) {
      if (type.empty() || request.type == type) ++seen;
    }
    return seen >= count;
  });
}

int FakeRemoteBridge::connectionsAccepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

// Returns once run has closed the connections and cleared the flag. It must not be called from the
// session answer, which runs on the very thread it waits for.
void FakeRemoteBridge::closeConnections() {
  {
    std::lock_guard lock(mutex_);
    close_requested_ = true;
  }
  const char byte = 'c';
  [[maybe_unused]] const ssize_t woke = ::write(wake_[1], &byte, 1);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !close_requested_; });
}

// Finds the type only when it is the first key and written without spaces. Any other body is
// logged with an empty type.
std::string FakeRemoteBridge::requestType(std::string_view body) {
  constexpr std::string_view kLead = "{\"type\":\"";
  if (body.substr(0, kLead.size()) != kLead) return {};
  const std::size_t end = body.find('"', kLead.size());
  return end == std::string_view::npos ? std::string() : std::string(body.substr(kLead.size(), end - kLead.size()));
}

std::string FakeRemoteBridge::defaultReply(std::string_view type) {
  if (type == "PING") return "{\"type\":\"PONG\"}";
  if (type == "GET_FOCUS_INFO") {
    return "{\"type\":\"FOCUS_INFO\",\"text\":\"\",\"caretPosition\":0,\"selectionStart\":0,\"selectionEnd\":0,"
           "\"hasFocus\":true}";
  }
  if (type.substr(0, 9) == "MEDITECH_") return "{\"type\":\"MEDITECH_RESULT\",\"ok\":true}";
  return "{\"type\":\"RESULT\",\"ok\":true}";
}

void FakeRemoteBridge::writeRaw(int fd, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error instead of a SIGPIPE that would end the process.
    const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
}

void FakeRemoteBridge::writeFrame(int fd, std::string_view body) {
  std::string frame;
  const auto length = static_cast<std::uint32_t>(body.size());
  // A body of 300 bytes gets the prefix 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
  frame.append(body);
  writeRaw(fd, frame);
}

// One read can bring several frames or a part of one. Whole frames are served in turn; an
// unfinished one stays in pending until run appends more.
void FakeRemoteBridge::serve(Connection& connection) {
  for (;;) {
    if (connection.pending.size() < 4) return;
    const auto* prefix = reinterpret_cast<const unsigned char*>(connection.pending.data());
    // The top byte is cast before its shift, as from 0x80 up it would not fit a signed int.
    const std::uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (static_cast<std::uint32_t>(prefix[3]) << 24);
    if (connection.pending.size() < 4 + static_cast<std::size_t>(length)) return;
    std::string body = connection.pending.substr(4, length);
    connection.pending.erase(0, 4 + static_cast<std::size_t>(length));
    const std::string type = requestType(body);

    std::vector<BridgeAction> actions;
    SessionAnswer session;
    bool scripted = false;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(ReceivedRequest{connection.number, type, body});
      auto script = scripts_.find(type);
      // A script with an empty action list still counts as one, and this is how a request is met
      // with silence.
      if (script != scripts_.end() && !script->second.empty()) {
        actions = std::move(script->second.front());
        script->second.pop_front();
        scripted = true;
      } else {
        // Copied here and called after the lock is released, so the answer may itself use methods
        // that lock mutex_.
        session = session_;
      }
    }
    // Waiters wake before the reply is written, so a request seen by waitForRequests may not be
    // answered yet.
    changed_.notify_all();
    if (!scripted) {
      std::optional<std::string> answered;
      if (session) answered = session(type, body);
      actions.push_back(BridgeAction::send(answered ? std::move(*answered) : defaultReply(type)));
    }

    // Written and cleared before this request's actions run, so a body held by them waits for the
    // next request.
    for (const std::string& late : connection.held) writeFrame(connection.fd, late);
    connection.held.clear();
    for (const BridgeAction& action : actions) {
      switch (action.kind) {
        case BridgeAction::Kind::Send: writeFrame(connection.fd, action.body); break;
        case BridgeAction::Kind::RawLength: {
          std::string bytes;
          for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((action.length >> shift) & 0xFF));
          bytes += action.body;
          writeRaw(connection.fd, bytes);
          break;
        }
        case BridgeAction::Kind::Hold: connection.held.push_back(action.body); break;
        case BridgeAction::Kind::Close:
          ::close(connection.fd);
          // Marks the connection for removal by run. The rest of the script and any bytes still
          // pending are dropped.
          connection.fd = -1;
          return;
        case BridgeAction::Kind::Delay: {
          // A stand-in going away ends its script.
          std::unique_lock lock(mutex_);
          // The mutex is free during the wait, so the test can go on, but the other connections
          // share this thread and pause too.
          if (changed_.wait_for(lock, action.delay, [this] { return stopping_; })) return;
          break;
        }
      }
    }
  }
}

void FakeRemoteBridge::run() {
  std::vector<Connection> connections;
  for (;;) {
    // Entries 0 and 1 are fixed, and connection i sits at i + 2. The list is rebuilt on each
    // round, as connections come and go.
    std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const Connection& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;

    if ((watched[0].revents & POLLIN) != 0) {
      char bytes[16];
      [[maybe_unused]] const ssize_t drained = ::read(wake_[0], bytes, sizeof bytes);
      std::lock_guard lock(mutex_);
      if (stopping_) {
        for (Connection& connection : connections) ::close(connection.fd);
        return;
      }
      if (close_requested_) {
        for (Connection& connection : connections) ::close(connection.fd);
        connections.clear();
        close_requested_ = false;
        changed_.notify_all();
        // The remaining poll results belong to connections just closed, so polling starts afresh.
        continue;
      }
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
      if ((watched[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Connection& connection = connections[i];
      char buffer[65536];
      const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(connection.fd);
        connection.fd = -1;
        continue;
      }
      connection.pending.append(buffer, static_cast<std::size_t>(got));
      serve(connection);
    }
    // Removed only after the loop, since erasing inside it would shift the connections against
    // their poll entries.
    std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
    if ((watched[1].revents & POLLIN) != 0) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        int number = 0;
        {
          std::lock_guard lock(mutex_);
          number = ++accepted_;
        }
        changed_.notify_all();
        // The greeting goes out before the connection is watched, and so ahead of any reply.
        for (const std::string& frame : greeting_) writeFrame(fd, frame);
        connections.push_back(Connection{fd, number, {}, {}});
      }
    }
  }
}

}  // namespace runner::testing
