#include "runner/instance/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "runner/host/unix_socket.h"
#include "runner/log/native_log.h"

namespace runner {

namespace {

using namespace std::chrono_literals;

// While the running instance has no window yet its socket is missing: a
// second start looks this many times, pausing this long after each look.
constexpr int kPublishPolls = 20;
constexpr auto kPublishPollInterval = 100ms;
// How long a second start waits for the instance's answer, and how long the
// instance waits for a request line before it drops the connection.
constexpr auto kAnswerTimeout = 2000ms;
constexpr int kRequestTimeoutMs = 2000;
constexpr auto kLockPollInterval = 50ms;
constexpr qsizetype kMaxLine = 64;

constexpr const char* kActivateRequest = "activate\n";
constexpr const char* kActivatedAnswer = "activated";
constexpr const char* kQuittingAnswer = "quitting";

// The first line the peer sends within `timeout` (without its newline);
// nullopt when none comes or it is too long.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[kMaxLine];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    const auto newline = line.find('\n');
    if (newline != std::string::npos) return line.substr(0, newline);
    if (line.size() > static_cast<std::size_t>(kMaxLine)) return std::nullopt;
  }
}

bool sameUser(qintptr descriptor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(NativeLog& log, std::filesystem::path runtime_folder, std::string_view program_id,
                               Reach reach)
    : log_(log), reach_(std::move(reach)) {
  if (!reach_.connect) reach_.connect = [](const std::filesystem::path& path) { return ConnectUnixSocket(path, false); };
  if (!reach_.pause) reach_.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  if (runtime_folder.empty()) return;
  const std::string base = std::string(program_id) + ".SingleInstance";
  lock_path_ = runtime_folder / (base + ".lock");
  socket_path_ = runtime_folder / base;
}

SingleInstance::~SingleInstance() { ReleaseSingleInstance(); }

bool SingleInstance::AcquireSingleInstance(std::chrono::milliseconds timeout) {
  if (held_) return true;
  if (lock_path_.empty()) {
    log_.NativeLogPrintf("[SingleInstance] No runtime folder (XDG_RUNTIME_DIR); running without single-instance "
                         "protection");
    return true;
  }
  lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    log_.NativeLogPrintf("[SingleInstance] Cannot open %s (%s); running without single-instance protection",
                         lock_path_.c_str(), std::strerror(errno));
    return true;
  }
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    becomeInstance();
    return true;
  }

  if (askRunningInstance() == HandOver::Activated) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      log_.NativeLogPrintf("[SingleInstance] The previous instance has ended; this start takes its place");
      becomeInstance();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kLockPollInterval);
  }
  log_.NativeLogPrintf("[SingleInstance] The running instance did not end within %lld ms; leaving it running",
                       static_cast<long long>(timeout.count()));
  ::close(lock_fd_);
  lock_fd_ = -1;
  return false;
}

SingleInstance::HandOver SingleInstance::askRunningInstance() {
  int fd = -1;
  for (int pauses = 0;;) {
    fd = reach_.connect(socket_path_);
    if (fd >= 0) break;
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED) {
      // The last pause is not followed by another look.
      reach_.pause(kPublishPollInterval);
      if (++pauses < kPublishPolls) continue;
    }
    log_.NativeLogPrintf("[SingleInstance] The running instance cannot be reached (%s); waiting for it to end",
                         std::strerror(error));
    return HandOver::NoAnswer;
  }
  const bool sent = ::send(fd, kActivateRequest, std::strlen(kActivateRequest), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(std::strlen(kActivateRequest));
  const std::optional<std::string> answer = sent ? readLine(fd, kAnswerTimeout) : std::nullopt;
  ::close(fd);
  if (answer == kActivatedAnswer) return HandOver::Activated;
  if (answer == kQuittingAnswer) {
    log_.NativeLogPrintf("[SingleInstance] The running instance is quitting; waiting for it to end");
    return HandOver::Quitting;
  }
  log_.NativeLogPrintf("[SingleInstance] The running instance gave no valid answer; waiting for it to end");
  return HandOver::NoAnswer;
}

void SingleInstance::becomeInstance() {
  held_ = true;
  struct stat info {};
  if (::lstat(socket_path_.c_str(), &info) != 0) return;
  if (S_ISSOCK(info.st_mode)) {
    // Whoever made it is gone: the lock is ours.
    ::unlink(socket_path_.c_str());
    log_.NativeLogPrintf("[SingleInstance] Removed the stale activation socket of an instance that has ended");
  } else {
    log_.NativeLogPrintf("[SingleInstance] %s is not a socket; activation requests cannot be answered",
                         socket_path_.c_str());
  }
}

void SingleInstance::PublishMainWindow(std::function<void()> on_activation) {
  if (!held_ || socket_path_.empty() || server_) return;
  on_activation_ = std::move(on_activation);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) answer(client);
  });
  if (!server_->listen(QString::fromStdString(socket_path_.string()))) {
    log_.NativeLogPrintf("[SingleInstance] Cannot answer activation requests on %s: %s", socket_path_.c_str(),
                         server_->errorString().toUtf8().constData());
  }
}

void SingleInstance::answer(QLocalSocket* client) {
  QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
  if (!sameUser(client->socketDescriptor())) {
    log_.NativeLogPrintf("[SingleInstance] Refused an activation request from another user");
    client->abort();
    return;
  }
  // A client that sends nothing sensible in time is dropped.
  QTimer::singleShot(kRequestTimeoutMs, client, [client] { client->abort(); });
  QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
    if (!client->canReadLine()) {
      if (client->bytesAvailable() > kMaxLine) {
        log_.NativeLogPrintf("[SingleInstance] Ignored an unknown request on the activation socket");
        client->abort();
      }
      return;
    }
    const QByteArray request = client->readLine(kMaxLine + 1).trimmed();
    if (request != QByteArrayLiteral("activate")) {
      log_.NativeLogPrintf("[SingleInstance] Ignored an unknown request on the activation socket");
      client->abort();
      return;
    }
    const bool accepted = !quitting_;
    client->write(accepted ? "activated\n" : "quitting\n");
    client->flush();
    client->disconnectFromServer();
    if (accepted && on_activation_) on_activation_();
  });
}

bool SingleInstance::SignalQuitting() {
  if (!quitting_) log_.NativeLogPrintf("[SingleInstance] This instance is quitting; a second start waits for its end");
  quitting_ = true;
  return true;
}

void SingleInstance::ReleaseSingleInstance() {
  if (server_) {
    server_->close();
    server_.reset();
  }
  if (lock_fd_ >= 0) {
    // The file stays: a start waiting on it holds it open.
    ::flock(lock_fd_, LOCK_UN);
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
  held_ = false;
}

}  // namespace runner
