#include "updater/tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovelin::updater::testing {

HttpTestServer::HttpTestServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  ::listen(listener_.get(), 16);
  thread_ = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer() {
  stop_.Set();
  thread_.join();
}

std::string HttpTestServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpTestServer::Put(const std::string& path, std::string body) {
  const std::lock_guard lock(mutex_);
  objects_[path] = std::move(body);
}

void HttpTestServer::Fail(const std::string& path, int status, int count) {
  const std::lock_guard lock(mutex_);
  failures_[path] = {status, count};
}

void HttpTestServer::Stall(const std::string& path) {
  const std::lock_guard lock(mutex_);
  stalled_.insert(path);
}

std::vector<std::string> HttpTestServer::RequestedPaths() const {
  const std::lock_guard lock(mutex_);
  return requested_;
}

void HttpTestServer::Serve() {
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) return;
    posix::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.valid()) Answer(client.get());
  }
}

void HttpTestServer::Answer(int fd) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const auto first_blank = request.find(' ');
  const auto second_blank = request.find(' ', first_blank + 1);
  const std::string path = request.substr(first_blank + 1, second_blank - first_blank - 1);
  std::size_t offset = 0;
  if (const auto range = request.find("Range: bytes="); range != std::string::npos) {
    offset = std::stoull(request.substr(range + 13));
  }
  std::string response;
  bool stall = false;
  {
    const std::lock_guard lock(mutex_);
    requested_.push_back(path);
    stall = stalled_.count(path) != 0;
    const auto object = objects_.find(path);
    auto failure = failures_.find(path);
    if (failure != failures_.end() && failure->second.second > 0) {
      --failure->second.second;
      response = "HTTP/1.1 " + std::to_string(failure->second.first) +
                 " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (object == objects_.end()) {
      response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (offset > 0) {
      const std::string& body = object->second;
      const std::string part = offset < body.size() ? body.substr(offset) : std::string();
      response = "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(part.size()) +
                 "\r\nContent-Range: bytes " + std::to_string(offset) + "-" + std::to_string(body.size() - 1) + "/" +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + part;
    } else {
      response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(object->second.size()) +
                 "\r\nConnection: close\r\n\r\n" + object->second;
    }
  }
  std::string_view rest(response);
  if (stall) rest = rest.substr(0, rest.find("\r\n\r\n") + 4 + (rest.size() - rest.find("\r\n\r\n") - 4) / 2);
  while (!rest.empty()) {
    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  if (stall) stop_.Wait(-1);
}

}  // namespace ovelin::updater::testing
