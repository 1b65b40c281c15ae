#include "runner/instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/fakes/temp_dir.h"
#include "runner/host/unix_socket.h"
#include "runner/instance/single_instance_channel.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using runner::SingleInstance;
using runner::testing::CapturedLog;
using uiruntime::testing::waitUntil;

// One start of the program: its log and its single-instance state.
struct Start {
  explicit Start(const std::filesystem::path& runtime) : instance(log.log(), runtime) {}
  CapturedLog log;
  SingleInstance instance;
};

// A start's AcquireSingleInstance on a thread of its own, while the test's
// thread runs the event loop that the running instance answers on.
class SecondStart {
 public:
  SecondStart(Start& start, std::chrono::milliseconds timeout)
      : thread_([this, &start, timeout] {
          result_ = start.instance.AcquireSingleInstance(timeout);
          done_ = true;
        }) {}
  ~SecondStart() { thread_.join(); }

  // The result, once it is there.
  std::optional<bool> result() {
    if (!waitUntil([this] { return done_.load(); })) return std::nullopt;
    return result_;
  }

 private:
  std::atomic<bool> done_{false};
  bool result_ = false;
  std::thread thread_;
};

// What a raw client of the socket gets back for `request`.
QByteArray askSocket(const std::filesystem::path& socket, const QByteArray& request) {
  QLocalSocket client;
  client.connectToServer(QString::fromStdString(socket.string()));
  if (!waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; })) return "not connected";
  client.write(request);
  QByteArray answer;
  waitUntil([&] {
    answer += client.readAll();
    return client.state() == QLocalSocket::UnconnectedState;
  });
  return answer + client.readAll();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  platform::testing::TempDir runtime_;
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverToTheRunningInstanceAndLeaves) {
  Start first(runtime_.path());
  ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
  int activations = 0;
  first.instance.PublishMainWindow([&] { ++activations; });

  Start second(runtime_.path());
  EXPECT_EQ(SecondStart(second, 5000ms).result(), false);
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(second.log.lines().empty()) << "a hand-over is silent";
  // The first instance is still the one.
  Start third(runtime_.path());
  EXPECT_EQ(SecondStart(third, 5000ms).result(), false);
  EXPECT_EQ(activations, 2);
}

// While the running instance has not published its window, its socket is
// missing: the second start looks 20 times, pausing 100 ms after each
// look, and makes no further look after the last pause.
TEST_F(SingleInstanceTest, ASecondStartLooksForTheWindowTwentyTimesAtMost) {
  struct Case {
    const char* name;
    int missing_looks;
    bool handed_over;
    int looks;
    int pauses;
  };
  const Case cases[] = {
      {"published before the last look", 19, true, 20, 19},
      {"never published", 1000, false, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::TempDir runtime;
    Start first(runtime.path());
    ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
    first.instance.PublishMainWindow([] {});

    std::atomic<int> looks{0};
    std::atomic<int> pauses{0};
    std::atomic<long long> paused_ms{0};
    CapturedLog log;
    SingleInstance second(log.log(), runtime.path(), runner::kProgramId,
                          SingleInstance::Reach{
                              .connect = [&](const std::filesystem::path& path) {
                                if (++looks <= c.missing_looks) {
                                  errno = ENOENT;
                                  return -1;
                                }
                                return runner::ConnectUnixSocket(path, false);
                              },
                              .pause = [&](std::chrono::milliseconds pause) {
                                ++pauses;
                                paused_ms += pause.count();
                              }});
    std::atomic<bool> done{false};
    bool acquired = true;
    std::thread start([&] {
      acquired = second.AcquireSingleInstance(0ms);
      done = true;
    });
    const bool finished = waitUntil([&] { return done.load(); });
    start.join();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(acquired);
    EXPECT_EQ(looks.load(), c.looks);
    EXPECT_EQ(pauses.load(), c.pauses);
    EXPECT_EQ(paused_ms.load(), 100LL * c.pauses);
    EXPECT_EQ(log.contains("[SingleInstance] The running instance cannot be reached"), !c.handed_over);
  }
}

TEST_F(SingleInstanceTest, AStartDuringTheQuitWaitsAndTakesThePlace) {
  Start first(runtime_.path());
  ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
  int activations = 0;
  first.instance.PublishMainWindow([&] { ++activations; });
  first.instance.SignalQuitting();

  Start second(runtime_.path());
  SecondStart waiting(second, 10000ms);
  ASSERT_TRUE(waitUntil([&] { return second.log.contains("is quitting; waiting for it to end"); }));
  first.instance.ReleaseSingleInstance();
  EXPECT_EQ(waiting.result(), true);
  EXPECT_TRUE(second.log.contains("[SingleInstance] The previous instance has ended; this start takes its place"));
  EXPECT_EQ(activations, 0);
}

TEST_F(SingleInstanceTest, AnInstanceThatDoesNotEndInTimeIsLeftRunning) {
  Start first(runtime_.path());
  ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
  first.instance.PublishMainWindow([] {});
  first.instance.SignalQuitting();

  Start second(runtime_.path());
  EXPECT_EQ(SecondStart(second, 200ms).result(), false);
  EXPECT_TRUE(second.log.contains("did not end within 200 ms; leaving it running"));
  EXPECT_EQ(askSocket(first.instance.socketPath(), "activate\n"), "quitting\n");
}

TEST_F(SingleInstanceTest, AStaleSocketOfAnEndedInstanceIsReplaced) {
  Start first(runtime_.path());
  // A socket file whose maker is gone: bound, then closed.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, first.instance.socketPath().c_str());
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);

  ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
  EXPECT_TRUE(first.log.contains("[SingleInstance] Removed the stale activation socket"));
  int activations = 0;
  first.instance.PublishMainWindow([&] { ++activations; });
  EXPECT_EQ(askSocket(first.instance.socketPath(), "activate\n"), "activated\n");
  EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, GarbageFromTheSocketMakesTheStartWaitForTheLock) {
  Start probe(runtime_.path());
  // Something holds the lock and answers nonsense on the socket.
  const int holder = ::open(probe.instance.lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  QLocalServer nonsense;
  ASSERT_TRUE(nonsense.listen(QString::fromStdString(probe.instance.socketPath().string())));
  QObject::connect(&nonsense, &QLocalServer::newConnection, [&] {
    QLocalSocket* client = nonsense.nextPendingConnection();
    client->write("HTTP/1.1 200 OK\n");
    client->disconnectFromServer();
  });

  SecondStart waiting(probe, 10000ms);
  ASSERT_TRUE(waitUntil([&] { return probe.log.contains("gave no valid answer; waiting for it to end"); }));
  ::close(holder);
  EXPECT_EQ(waiting.result(), true);
  EXPECT_TRUE(probe.log.contains("this start takes its place"));
}

TEST_F(SingleInstanceTest, TheInstanceIgnoresRequestsItDoesNotKnow) {
  Start first(runtime_.path());
  ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
  int activations = 0;
  first.instance.PublishMainWindow([&] { ++activations; });

  EXPECT_EQ(askSocket(first.instance.socketPath(), "open sesame\n"), "");
  EXPECT_EQ(askSocket(first.instance.socketPath(), QByteArray(200, 'a')), "");
  EXPECT_EQ(activations, 0);
  EXPECT_TRUE(first.log.contains("[SingleInstance] Ignored an unknown request on the activation socket"));
  EXPECT_EQ(askSocket(first.instance.socketPath(), "activate\n"), "activated\n");
  EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheStartRunsUnprotected) {
  Start alone("");
  EXPECT_TRUE(alone.instance.AcquireSingleInstance(5000ms));
  EXPECT_TRUE(alone.log.contains("running without single-instance protection"));
}

TEST_F(SingleInstanceTest, MarkQuittingOnTheChannelMarksTheInstance) {
  Start first(runtime_.path());
  ASSERT_TRUE(first.instance.AcquireSingleInstance(5000ms));
  EXPECT_EQ(runner::HandleSingleInstanceCall({"MarkQuitting", {}}, first.instance),
            uiruntime::MethodResult::notImplemented());
  EXPECT_EQ(runner::HandleSingleInstanceCall({"quit", {}}, first.instance), uiruntime::MethodResult::notImplemented());
  EXPECT_FALSE(first.instance.IsInstanceQuitting());
  EXPECT_EQ(runner::HandleSingleInstanceCall({"markQuitting", uiruntime::ChannelMap{{"x", 1}}}, first.instance),
            uiruntime::MethodResult::success());
  EXPECT_TRUE(first.instance.IsInstanceQuitting());
}

}  // namespace
