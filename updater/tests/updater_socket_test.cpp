#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "updater/pipe/updater_socket.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater::posix {
namespace {

struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours = UniqueFd(fds[0]);
    theirs = UniqueFd(fds[1]);
  }
  void Send(const std::string& bytes) { ASSERT_EQ(::send(theirs.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
  UniqueFd ours, theirs;
};

TEST(SocketLines, LimitsAndShapes) {
  {
    SocketPair pair;
    const std::string line = std::string(1024, 'a') + "\n";
    pair.Send(line);
    EXPECT_EQ(ReadSocketLine(pair.ours.get(), 1025, DeadlineAfter(5000), -1), line);
  }
  {
    SocketPair pair;
    pair.Send(std::string(1025, 'a') + "\n");
    EXPECT_FALSE(ReadSocketLine(pair.ours.get(), 1025, DeadlineAfter(5000), -1));
  }
  {
    SocketPair pair;
    pair.Send("status\nstatus\n");
    EXPECT_FALSE(ReadSocketLine(pair.ours.get(), 1025, DeadlineAfter(5000), -1));
  }
  {
    SocketPair pair;
    pair.Send("sta");
    pair.theirs.reset();
    EXPECT_FALSE(ReadSocketLine(pair.ours.get(), 1025, DeadlineAfter(5000), -1));
  }
  {
    SocketPair pair;
    std::thread writer([&] {
      for (int i = 0; i < 8; ++i) pair.Send(std::string(512, 'b'));
      pair.Send("\n");
    });
    const auto line = ReadSocketLine(pair.ours.get(), 4097, DeadlineAfter(10000), -1);
    writer.join();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 4097u);
  }
  {
    SocketPair pair;
    StopEvent stop;
    stop.Set();
    EXPECT_FALSE(ReadSocketLine(pair.ours.get(), 1025, DeadlineAfter(60000), stop.fd()));
    EXPECT_EQ(errno, ECANCELED);
  }
  {
    SocketPair pair;
    EXPECT_FALSE(ReadSocketLine(pair.ours.get(), 1025, DeadlineAfter(0), -1));
    EXPECT_EQ(errno, ETIMEDOUT);
  }
}

TEST(SocketServer, OneServerHoldsTheLockAStaleSocketIsReplaced) {
  testing::TempFolder dir;
  const auto paths = UpdaterSocketPaths(dir.path());
  EXPECT_EQ(paths.socket, dir / "ovelin_dareduziv/updater.sock");
  std::string error;
  auto first = BindUpdaterSocket(paths, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(BindUpdaterSocket(paths, &error));
  EXPECT_EQ(error, "bind:98");
  first.reset();
  // The socket file is still there; the next server removes it.
  EXPECT_TRUE(std::filesystem::exists(paths.socket));
  EXPECT_TRUE(BindUpdaterSocket(paths, &error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(paths.folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(SocketServer, AFolderThatIsALinkIsNotUsed) {
  testing::TempFolder dir;
  std::filesystem::create_directory(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "ovelin_dareduziv");
  std::string error;
  EXPECT_FALSE(BindUpdaterSocket(UpdaterSocketPaths(dir.path()), &error));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/updater.lock"));
}

// What stands where the socket's folder goes is named, not taken for a
// failed mkdir.
TEST(SocketServer, AFolderInTheWayIsNamed) {
  testing::TempFolder dir;
  const auto paths = UpdaterSocketPaths(dir.path());
  testing::WriteWhole(paths.folder, "planted");
  std::string error;
  EXPECT_FALSE(BindUpdaterSocket(paths, &error));
  EXPECT_EQ(error, "the socket folder " + paths.folder + " is not a folder");
  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to be made";
  std::filesystem::remove(paths.folder);
  std::filesystem::create_directory(paths.folder);
  ASSERT_EQ(::chown(paths.folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(BindUpdaterSocket(paths, &error));
  EXPECT_EQ(error, "the socket folder " + paths.folder + " belongs to another user (uid 65534)");
  EXPECT_FALSE(std::filesystem::exists(paths.lock));
}

TEST(SocketClient, TheServerMustBeAnInstalledUpdater) {
  EXPECT_TRUE(IsInstalledUpdaterPath("/opt/o/app/1.2.3/ovelin_dareduziv_updater"));
  EXPECT_FALSE(IsInstalledUpdaterPath("/opt/o/app/1.2.3/other"));
  EXPECT_FALSE(IsInstalledUpdaterPath("/tmp/ovelin_dareduziv_updater"));
  EXPECT_FALSE(IsTrustedUpdaterServer({::getpid(), ::geteuid()}));

  testing::TempFolder dir;
  const auto paths = UpdaterSocketPaths(dir.path());
  std::string error;
  auto server = BindUpdaterSocket(paths, &error);
  ASSERT_TRUE(server) << error;
  // This test program is no installed updater: the client drops it before
  // writing anything.
  EXPECT_FALSE(SocketRequest(paths.socket, "status\n", 5000, IsTrustedUpdaterServer, &error));
  EXPECT_EQ(error, "pipe_server_not_in_session_0");
  EXPECT_FALSE(SocketRequest(dir / "none.sock", "status\n", 5000, IsTrustedUpdaterServer, &error));
  EXPECT_EQ(error, "connect:2");
}

// A server that takes no connections while its queue of waiting clients is
// full: the client gives up at its deadline with the busy server's error
// instead of waiting for a place.
TEST(SocketClient, AFullServerQueueEndsTheRequestAtItsDeadline) {
  testing::TempFolder dir;
  const std::string path = dir / "busy.sock";
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  std::vector<UniqueFd> waiting;
  while (waiting.size() < 64) {
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    waiting.push_back(std::move(client));
  }
  ASSERT_EQ(errno, EAGAIN) << "the queue never filled";

  std::promise<std::string> finished;
  auto outcome = finished.get_future();
  std::thread request([&] {
    std::string error;
    const auto reply = SocketRequest(path, "status\n", 200, [](const PeerIdentity&) { return true; }, &error);
    finished.set_value(reply ? "reply " + *reply : error);
  });
  const bool ended = outcome.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) listener.reset();  // wakes the blocked connect, so the thread can be joined
  request.join();
  ASSERT_TRUE(ended) << "the request waited past its deadline";
  EXPECT_EQ(outcome.get(), "connect:" + std::to_string(EAGAIN));
}

}  // namespace
}  // namespace ovelin::updater::posix
