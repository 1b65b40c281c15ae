/*
 * Runs a Unix socket server on its own thread that reads one request line per connection and
 * answers it with scripted pieces. serve accepts clients and hands them to answer one at a time,
 * so a slow client holds up the next. The test thread and the server thread share the script and
 * the recorded requests under mutex_, while the counters are atomic. A stop event sits in both
 * polls, so the destructor can end the thread at either wait.
 */
#include "app/tests/updates/support/scripted_updater_service.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace app::test {

namespace posix = ovelin::updater::posix;

ScriptedUpdaterService::ScriptedUpdaterService(const std::filesystem::path& runtimeDir) {
  folder_ = (runtimeDir / "ovelin_dareduziv").string();
  socket_path_ = folder_ + "/updater.sock";
  std::filesystem::create_directories(folder_);
  ::chmod(folder_.c_str(), 0700);
  listener_ = posix::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte copies the terminating null. The whole path has to fit sun_path, 108 bytes on
  // Linux, so runtimeDir must be short.
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 8) != 0) {
    throw std::runtime_error("the scripted service cannot listen");
  }
  // Started after listen, so clients can connect as soon as the constructor returns.
  thread_ = std::thread([this] { serve(); });
}

ScriptedUpdaterService::~ScriptedUpdaterService() {
  stop_.Set();
  // Joined before the members go away: the thread uses them, and destroying a joinable std::thread
  // terminates the program.
  thread_.join();
}

void ScriptedUpdaterService::setReply(std::vector<std::string> pieces) {
  const std::lock_guard lock(mutex_);
  pieces_ = std::move(pieces);
}

std::vector<std::string> ScriptedUpdaterService::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedUpdaterService::serve() {
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is looked at before the listener, so a connection waiting at shutdown is not
    // accepted.
    if ((fds[1].revents & POLLIN) != 0) return;
    posix::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.valid()) answer(client.get());
  }
}

void ScriptedUpdaterService::answer(int fd) {
  std::string line;
  char buffer[256];
  while (line.find('\n') == std::string::npos) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
    // Leaves without counting the connection as finished.
    if ((fds[1].revents & POLLIN) != 0) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // The client closed or the read failed. Without a line feed nothing is recorded or sent, yet
    // the bytes and the connection still count.
    if (got <= 0) break;
    bytes_ += static_cast<std::size_t>(got);
    line.append(buffer, static_cast<std::size_t>(got));
  }
  std::vector<std::string> pieces;
  if (line.find('\n') != std::string::npos) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(line);
    // Copied under the lock, so a later setReply cannot change a reply being sent, and the sends
    // run unlocked.
    pieces = pieces_;
  }
  for (const std::string& piece : pieces) {
    // MSG_NOSIGNAL turns a client that hung up into an error here instead of a SIGPIPE that would
    // end the test process.
    if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
  }
  ++finished_;
}

std::string serviceReply(bool ok, const std::string& members) {
  std::string line = ok ? "{\"ok\":true" : "{\"ok\":false";
  line += ",\"protocol\":1,\"service_version\":\"1.0.0\"";
  // With ok true and members `"a":1` the line is
  // {"ok":true,"protocol":1,"service_version":"1.0.0","a":1} and a line feed. Empty members add no
  // comma, which keeps the JSON valid.
  if (!members.empty()) line += "," + members;
  return line + "}\n";
}

}  // namespace app::test
