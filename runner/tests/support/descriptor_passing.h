#pragma once
// One descriptor at a time over a Unix-domain stream socket (SCM_RIGHTS),
// each with one byte of data: what the second user's helper program hands
// over and the tests take.
#include <sys/socket.h>

#include <cstring>

namespace runner::testing {

// One byte of data and room for one descriptor; it points into itself, so
// it is never copied.
struct DescriptorMessage {
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char byte = 's';
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
};

inline bool SendDescriptor(int channel, int descriptor) {
  DescriptorMessage sent;
  cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  return ::sendmsg(channel, &sent.message, MSG_NOSIGNAL) == 1;
}

// The next descriptor (close-on-exec); -1 at the end of the stream, on an
// error, or for a message that carried none.
inline int ReceiveDescriptor(int channel) {
  DescriptorMessage received;
  if (::recvmsg(channel, &received.message, MSG_CMSG_CLOEXEC) <= 0) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
  if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return -1;
  int descriptor = -1;
  std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
  return descriptor;
}

}  // namespace runner::testing
