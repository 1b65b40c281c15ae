#include "runner/host/tcp_socket_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

namespace runner {

namespace {

// TCP states as the kernel numbers them. A socket in TIME_WAIT and a
// connection request not yet accepted are reported without their owner.
constexpr std::uint8_t kSynReceived = 3;
constexpr std::uint8_t kTimeWait = 6;
constexpr std::uint8_t kListen = 10;
constexpr std::uint8_t kNewSynReceived = 12;
constexpr int kAnswerWaitMs = 1000;

bool HasOwner(const inet_diag_msg& message) {
  return message.idiag_state != kTimeWait && message.idiag_state != kSynReceived &&
         message.idiag_state != kNewSynReceived;
}

struct Request {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

Request MakeRequest(std::uint8_t family, bool dump) {
  Request request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = family;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

// Sends `request` and hands every socket of the answer to `visit`; false
// when the kernel refused or did not answer. A lookup of one socket is
// answered by one message, a dump by several and a closing one.
bool Query(const Request& request, const std::function<void(const inet_diag_msg&)>& visit) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  bool ok = ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
            static_cast<ssize_t>(sizeof request);
  const bool dump = (request.header.nlmsg_flags & NLM_F_DUMP) != 0;
  alignas(nlmsghdr) std::array<char, 32768> buffer{};
  bool finished = !ok;
  while (!finished) {
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, kAnswerWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ok = false;
      break;
    }
    sockaddr_nl sender{};
    socklen_t sender_size = sizeof sender;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                                   &sender_size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = false;
      break;
    }
    // Only the kernel answers here.
    if (sender.nl_pid != 0) continue;
    int left = static_cast<int>(got);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_seq != request.header.nlmsg_seq) continue;
      if (header->nlmsg_type == NLMSG_DONE) {
        finished = true;
        break;
      }
      if (header->nlmsg_type == NLMSG_ERROR) {
        ok = false;
        finished = true;
        break;
      }
      if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
          header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        inet_diag_msg message{};
        std::memcpy(&message, NLMSG_DATA(header), sizeof message);
        visit(message);
        if (!dump) {
          finished = true;
          break;
        }
      }
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::optional<uid_t> TcpSocketOwner(TcpEndpoint own, TcpEndpoint peer) {
  Request request = MakeRequest(AF_INET, false);
  request.body.id.idiag_sport = htons(own.port);
  request.body.id.idiag_dport = htons(peer.port);
  request.body.id.idiag_src[0] = htonl(own.address);
  request.body.id.idiag_dst[0] = htonl(peer.address);
  std::optional<uid_t> owner;
  const bool answered = Query(request, [&](const inet_diag_msg& message) {
    if (HasOwner(message) && ntohs(message.id.idiag_sport) == own.port && ntohs(message.id.idiag_dport) == peer.port) {
      owner = message.idiag_uid;
    }
  });
  return answered ? owner : std::nullopt;
}

std::vector<uid_t> TcpPortOwners(std::uint16_t port) {
  std::vector<uid_t> listeners;
  std::vector<uid_t> others;
  for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
    Query(MakeRequest(family, true), [&](const inet_diag_msg& message) {
      if (ntohs(message.id.idiag_sport) != port || !HasOwner(message)) return;
      (message.idiag_state == kListen ? listeners : others).push_back(message.idiag_uid);
    });
  }
  listeners.insert(listeners.end(), others.begin(), others.end());
  return listeners;
}

}  // namespace runner
