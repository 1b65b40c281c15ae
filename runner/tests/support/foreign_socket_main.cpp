// Makes TCP sockets as whichever user runs it and hands them, as
// descriptors (SCM_RIGHTS), over the Unix-domain socket it was given as its
// standard input. The kernel keeps a socket's owner when its descriptor
// moves, so a test run as root starts this under another uid (setpriv) and
// then drives sockets that user owns. Exits 0 once every socket has been
// handed over.
//
//   runner_test_foreign_socket connect <port> <count>  count connections to 127.0.0.1:port
//   runner_test_foreign_socket listen <port>           a listener on 127.0.0.1:port (0: any free one)
//   runner_test_foreign_socket probe                   nothing: whether this user can run the program
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/tests/support/descriptor_passing.h"

namespace {

bool HandOver(int descriptor) {
  const bool sent = runner::testing::SendDescriptor(STDIN_FILENO, descriptor);
  ::close(descriptor);
  return sent;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int Fail(const char* what) {
  std::fprintf(stderr, "runner_test_foreign_socket: %s: %s\n", what, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "probe") return 0;
  if (mode == "connect" && argc == 4) {
    const sockaddr_in address = Loopback(std::atoi(argv[2]));
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) return Fail("socket");
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Fail("connect");
      if (!HandOver(fd)) return Fail("sendmsg");
    }
    return 0;
  }
  if (mode == "listen" && argc == 3) {
    const sockaddr_in address = Loopback(std::atoi(argv[2]));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return Fail("socket");
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Fail("bind");
    if (::listen(fd, 8) != 0) return Fail("listen");
    return HandOver(fd) ? 0 : Fail("sendmsg");
  }
  std::fprintf(stderr, "usage: runner_test_foreign_socket connect <port> <count> | listen <port> | probe\n");
  return 2;
}
