#pragma once
// Connecting to a program that listens on a Unix-domain stream socket.
#include <filesystem>

namespace runner {

// A socket connected to `path`, or -1 with errno set (ENAMETOOLONG when the
// path does not fit an address). `non_blocking`: the connect never waits
// for room in the listener's backlog (EAGAIN then), and the descriptor
// stays non-blocking.
int ConnectUnixSocket(const std::filesystem::path& path, bool non_blocking);

}  // namespace runner
