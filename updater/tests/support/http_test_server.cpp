#include "updater/tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "updater/policy/installation_settings.h"

namespace ovelin::updater::testing {

HttpTestServer::HttpTestServer()
    : storage_(BuiltInstallationSettings().installers_bucket, BuiltInstallationSettings().enterprise_bucket),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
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

void HttpTestServer::Fail(const std::string& path, int status, int count) {
  corvane::tools::StorageFault fault;
  fault.status = status;
  fault.status_count = count;
  storage_.set_fault(path, fault);
}

void HttpTestServer::Stall(const std::string& path) {
  corvane::tools::StorageFault fault;
  fault.stall = true;
  storage_.set_fault(path, fault);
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
  const std::string method = request.substr(0, first_blank);
  const std::string path = request.substr(first_blank + 1, second_blank - first_blank - 1);
  std::string range;
  if (const auto at = request.find("\r\nRange: "); at != std::string::npos) {
    range = request.substr(at + 9, request.find("\r\n", at + 2) - at - 9);
  }
  const corvane::tools::StorageReply reply = storage_.answer(method, path, range);
  const std::string bytes = corvane::tools::storage_reply_bytes(reply);
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  if (reply.stall) stop_.Wait(-1);
}

}  // namespace ovelin::updater::testing
